/*
 * Maps a descriptor tag to a fixed label for the text dump, with one switch and no state. The tag
 * alone decides, whatever table the descriptor came from, so a broadcaster's private use of a
 * listed tag gets the listed label. The labels are string literals: the caller neither frees nor
 * changes them.
 */
#include "tables/descriptor_name.h"

const char* GetDescriptorName(uint8_t tag) {
  switch (tag) {
    // Tags 0x02 to 0x1D are those of MPEG-2 systems.
    case 0x02: return "video_stream_descr";
    case 0x03: return "audio_stream_descr";
    case 0x04: return "hierarchy_descr";
    case 0x05: return "registration_descr";
    case 0x06: return "data_stream_align_descr";
    case 0x07: return "target_background_grid_descr";
    case 0x08: return "video_window_descr";
    case 0x09: return "CA_descriptor";
    case 0x0A: return "ISO_639_lang_descr";
    case 0x0B: return "syst_clk_descr";
    case 0x0C: return "multiplex_buf_utilization_descr";
    case 0x0D: return "copyright_descr";
    case 0x0E: return "max_bitrate_descr";
    case 0x0F: return "private_data_indicator_descr";
    case 0x10: return "smoothing_buf_descr";
    case 0x11: return "STD_descr";
    case 0x12: return "IBP_descr";
    case 0x14: return "assoc_tag_descr";
    case 0x1C: return "MPEG-4_video_descriptor";
    case 0x1D: return "MPEG-4_audio_descriptor";
    // Tags 0x48 to 0x54 are DVB ones.
    case 0x48: return "service_descriptor";
    case 0x4A: return "linkage_descriptor";
    case 0x4D: return "short_event_descriptor";
    case 0x4E: return "extended_event_descriptor";
    case 0x54: return "content_descriptor";
    // From 0x80 on, the labels follow the ATSC and cable tables.
    case 0x80: return "stuffing_descr";
    case 0x81: return "AC3 Audio";
    case 0x86: return "caption_serv_descriptor";
    case 0x87: return "content_advisory_descr";
    case 0x93: return "revision_detection_descriptor";
    case 0x94: return "two_part_channel_number_descriptor";
    case 0x95: return "channel_properties_descriptor";
    case 0x96: return "daylight_savings_time_descriptor";
    case 0xA0: return "extended_ch_name_descr";
    case 0xA1: return "serv_location_descr";
    case 0xA2: return "time_shifted_serv_descr";
    case 0xA3: return "component_name_descr";
    case 0xA4: return "data_service_descr";
    case 0xA5: return "PID_count_descr";
    case 0xA6: return "Download_descr";
    case 0xA7: return "multiprotocol_encapsulate_descr";
    case 0xA8: return "DCC_departing_event_descr";
    case 0xA9: return "DCC_arriving_event_descr";
    case 0xAA: return "Content_Protect_Copy_Mngt_descr";
    case 0xB4: return "Module_Link_descr";
    case 0xB5: return "CRC32_descr";
    case 0xB8: return "Group_Link_descr";
    // Gaps such as 0x13 end here too, so the result is never null and can go straight to %s.
    default: return "unknown_descr";
  }
}
