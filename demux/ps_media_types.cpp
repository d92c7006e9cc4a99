/*
 * Turns the first payload bytes of a video, MPEG audio, AC-3 or LPCM stream into format fields in
 * the caller's struct. Video and MPEG audio headers are read bit by bit, while AC-3 is accepted on
 * finding a run of frames whose CRCs check. For that, ParseAc3Format calls CountAC3Frames, which
 * tests each frame with Ac3FrameCrc and steps to the next by Ac3FrameBytes. Nothing is kept
 * between calls.
 */
#include "demux/ps_media_types.h"

#include "common/bounded_reader.h"

namespace {

// In 100 ns units, indexed by the frame rate code: code 3 gives 400000, or 25 frames per second.
constexpr int64_t kTimePerFrame[9] = {0, 417083, 416666, 400000, 333667, 333333, 200000, 166833, 166666};
// MPEG-1 pel aspect ratios times 393,700 (pixels per metre at 2000 horizontally).
constexpr int64_t kPelAspect[16] = {0,      393700, 265156, 276810, 299802, 317125, 332164, 351770,
                                    369093, 386416, 403739, 421062, 442912, 455707, 473030, 0};
// ISO/IEC 11172-3 bit rates in kbit/s by layer (I, II, III) and bitrate_index.
constexpr uint32_t kMpegAudioRates[3][15] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                             {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                             {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
// In kbit/s, indexed by frmsizecod / 2 because two neighbouring codes share a rate; hence the
// limit of 38 codes for 19 entries.
constexpr uint32_t kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                    192, 224, 256, 320, 384, 448, 512, 576, 640};

// Codes other than 1 and 2 give 48000, so callers can divide by the result without a check.
uint32_t Ac3SampleRate(uint32_t fscod) { return fscod == 1 ? 44100 : fscod == 2 ? 32000 : 48000; }

// Offset of the first 00 00 01 at or after `from`, or `length` when none.
uint32_t FindStartCode(const uint8_t* p, uint32_t length, uint32_t from) {
  // Written as i + 3 <= length so that a length under 3 cannot wrap. Callers need no separate test
  // for "none": their check that more bytes follow the offset fails when it equals the length.
  for (uint32_t i = from; i + 3 <= length; ++i)
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
  return length;
}

int64_t ScaleBy(int64_t a, int64_t b, int64_t c) { return c ? a * b / c : 0; }

}  // namespace

HRESULT ParseVideoFormat(const uint8_t* payload, uint32_t length, VideoFormat* format) {
  uint32_t at = FindStartCode(payload, length, 0);
  // Bytes before the first start code are passed over, but that start code has to be the sequence
  // header's.
  if (at + 4 > length || payload[at + 3] != 0xB3) return E_FAIL;
  BoundedReader r(payload + at + 4, length - at - 4);
  uint32_t width = r.Bits(12);
  uint32_t height = r.Bits(12);
  uint32_t aspect = r.Bits(4);
  uint32_t rate = r.Bits(4);
  uint32_t bitRateValue = r.Bits(18);
  uint32_t marker = r.Bits(1);
  r.Bits(10);  // vbv_buffer_size_value
  r.Bits(1);   // constrained_parameters_flag
  uint32_t loadIntra = r.Bits(1);
  // A matrix is 64 bytes. The second load flag comes after the first matrix, so skipping it is
  // what lines up the next read.
  if (loadIntra) r.SkipBits(64 * 8);
  uint32_t loadNonIntra = r.Bits(1);
  if (loadNonIntra) r.SkipBits(64 * 8);
  if (r.Overrun() || marker != 1 || aspect == 0 || rate == 0) return VFW_E_UNKNOWN_FILE_TYPE;
  // Codes 9 to 15 fold onto 1 to 7, which keeps the index inside kTimePerFrame.
  if (rate >= 9) rate -= 8;
  if (rate > 8) return VFW_E_UNKNOWN_FILE_TYPE;
  // The fixed part is the 4-byte start code and 64 bits of fields, flags included.
  uint32_t headerLength = 12 + (loadIntra ? 64 : 0) + (loadNonIntra ? 64 : 0);
  // In units of 400 bits per second: 15000 gives 6,000,000. All ones marks a variable rate, kept
  // as 0.
  uint32_t bitRate = bitRateValue == 0x3FFFF ? 0 : 400 * bitRateValue;

  // The sequence extension must follow.
  uint32_t ext = FindStartCode(payload, length, at + headerLength);
  // The length test comes first: it also catches ext == length, when no start code was found,
  // before any byte at ext is read.
  if (ext + 14 > length || payload[ext + 3] != 0xB5 || (payload[ext + 4] >> 4) != 1) return VFW_E_UNKNOWN_FILE_TYPE;
  BoundedReader e(payload + ext + 4, length - ext - 4);
  e.Bits(4);  // extension_start_code_identifier
  e.Bits(1);  // escape
  uint32_t profile = e.Bits(3);
  uint32_t level = e.Bits(4);
  e.Bits(1);  // progressive_sequence
  e.Bits(2);  // chroma_format
  // The extension holds the 2 bits above the 12 already read: 1 here with a low part of 0 makes a
  // width of 4096.
  width |= e.Bits(2) << 12;
  height |= e.Bits(2) << 12;
  uint32_t bitRateExtension = e.Bits(12);
  if (e.Overrun()) return VFW_E_UNKNOWN_FILE_TYPE;
  // A variable rate has to stay 0, so the high bits are added just to a known one. An extension of
  // 1 adds 400 x 262144 = 104,857,600.
  if (bitRate) bitRate += uint32_t(uint64_t(400) * (1u << 18) * bitRateExtension);

  // No failure is returned from here on, so the earlier error returns leave `format` as it was.
  // Bytes lying between the header and its extension are not copied.
  format->sequenceHeader.assign(payload + at, payload + at + headerLength);
  format->sequenceHeader.insert(format->sequenceHeader.end(), payload + ext, payload + ext + 10);

  // Further extensions: a sequence display extension gives the display size.
  uint32_t next = FindStartCode(payload, length, ext + 10);
  // Ends at the first start code that is not an extension, or when none is left.
  while (next + 4 < length && payload[next + 3] == 0xB5) {
    // With the colour fields the display extension takes 61 bits, so 8 bytes after the start code
    // cover both of its forms.
    if ((payload[next + 4] >> 4) == 2 && next + 12 <= length) {
      BoundedReader d(payload + next + 4, length - next - 4);
      d.Bits(4);
      d.Bits(3);                      // video_format
      if (d.Bits(1)) d.SkipBits(24);  // colour_primaries, transfer_characteristics, matrix_coefficients
      uint32_t displayWidth = d.Bits(14);
      d.Bits(1);
      uint32_t displayHeight = d.Bits(14);
      if (!d.Overrun()) {
        width = displayWidth;
        height = displayHeight;
      }
    }
    next = FindStartCode(payload, length, next + 4);
  }

  // The stream's codes run opposite to dwProfile: 5 becomes 1 and 4 becomes 2. Codes without a
  // counterpart become 0xFFFFFFFF, as do unlisted levels below.
  static const uint32_t kProfiles[8] = {0xFFFFFFFF, 5, 4, 3, 2, 1, 0xFFFFFFFF, 0xFFFFFFFF};
  format->profile = kProfiles[profile & 7];
  format->level = level == 10 ? 1 : level == 8 ? 2 : level == 6 ? 3 : level == 4 ? 4 : 0xFFFFFFFF;
  format->width = width;
  format->height = height;
  format->bitRate = bitRate;
  format->avgTimePerFrame = kTimePerFrame[rate];
  switch (aspect) {
    case 2:
      format->aspectX = 4, format->aspectY = 3;
      break;
    case 3:
      format->aspectX = 16, format->aspectY = 9;
      break;
    case 4:
      format->aspectX = 221, format->aspectY = 100;
      break;
    default:
      // Other codes take the picture's own size as the ratio, which is the display size if an
      // extension gave one.
      format->aspectX = width, format->aspectY = height;
      break;
  }
  format->yPelsPerMeter = int32_t(ScaleBy(2000, kPelAspect[aspect], 10000));
  return S_OK;
}

HRESULT ParseMpegAudioFormat(const uint8_t* payload, uint32_t length, MpegAudioFormat* format) {
  if (length < 4) return E_FAIL;
  BoundedReader r(payload, 4);
  r.Bits(12);  // sync word, not looked at
  uint32_t id = r.Bits(1);
  uint32_t layer = r.Bits(2);
  uint32_t protection = r.Bits(1);
  uint32_t bitrateIndex = r.Bits(4);
  uint32_t samplingFrequency = r.Bits(2);
  r.Bits(1);  // padding_bit
  uint32_t privateBit = r.Bits(1);
  uint32_t mode = r.Bits(2);
  uint32_t modeExtension = r.Bits(2);
  uint32_t copyright = r.Bits(1);
  uint32_t original = r.Bits(1);
  uint32_t emphasis = r.Bits(2);
  // Besides refusing these headers, this keeps the lookups below in range: kRates has 3 entries
  // and a rate row has 15.
  if (samplingFrequency == 3 || id == 0 || layer == 0 || bitrateIndex == 15) return VFW_E_UNKNOWN_FILE_TYPE;
  // layer: 3 is Layer I, 2 Layer II, 1 Layer III.
  uint32_t layerNumber = 4 - layer;
  // Layer bits 2 mean Layer II; with bitrate_index 10 that is 192 kbit/s, so 24000 bytes per
  // second below.
  uint32_t rateKbps = kMpegAudioRates[layerNumber - 1][bitrateIndex];
  uint32_t bitRate = rateKbps * 1000;
  static const uint32_t kRates[3] = {44100, 48000, 32000};
  uint32_t sampleRate = kRates[samplingFrequency];
  static const uint16_t kModes[4] = {1, 2, 4, 8};
  // The mode, mode extension and layer fields are single-bit flags, not the stream's codes: mode
  // 3, one channel, becomes 8.
  format->headMode = kModes[mode];
  format->channels = mode == 3 ? 1 : 2;
  format->headModeExt = uint16_t(1u << modeExtension);
  format->headEmphasis = uint16_t(emphasis + 1);
  format->headFlags =
      uint16_t((privateBit ? 1 : 0) | (copyright ? 2 : 0) | (original ? 4 : 0) | (protection ? 8 : 0) | (id ? 16 : 0));
  static const uint16_t kLayers[4] = {0, 1, 2, 4};
  format->headLayer = kLayers[layerNumber];
  format->samplesPerSec = sampleRate;
  format->headBitrate = bitRate;
  format->avgBytesPerSec = 125 * rateKbps;
  if (sampleRate == 44100 || (layerNumber == 3 && bitrateIndex == 0))
    format->blockAlign = 1;
  else if (layerNumber == 1)
    format->blockAlign = uint16_t(4 * (12 * bitRate / sampleRate));
  else
    format->blockAlign = uint16_t(144 * bitRate / sampleRate);
  return S_OK;
}

uint32_t Ac3FrameBytes(uint32_t fscod, uint32_t frmsizecod) {
  if (frmsizecod >= 38) return 0;
  // A frame carries 1536 samples, and 1536 x 1000 / 8 is the 192000 here. At 448 kbit/s and 48000
  // Hz that makes 1792 bytes.
  uint32_t words = (kAc3Rates[frmsizecod / 2] * 192000 / Ac3SampleRate(fscod)) / 2;
  // At 44100 Hz the division leaves a remainder, and the odd code of a pair is one word longer:
  // 448 kbit/s gives 1950 or 1952 bytes.
  if (fscod == 1 && (frmsizecod & 1)) ++words;
  return words * 2;
}

int32_t Ac3FrameCrc(const uint8_t* frame, uint32_t available) {
  if (available < 6) return -1;
  bool swapped;
  if (frame[0] == 0x0B && frame[1] == 0x77)
    swapped = false;
  else if (frame[0] == 0x77 && frame[1] == 0x0B)
    swapped = true;
  else
    return 1;
  // Byte 4 holds fscod and frmsizecod; with the bytes of each word exchanged it is found at 5.
  uint8_t code = swapped ? frame[5] : frame[4];
  uint32_t bytes = Ac3FrameBytes(code >> 6, code & 0x3F);
  if (bytes == 0) return 2;
  if (available < bytes) return -1;
  // CRC-16 (x^16 + x^15 + x^2 + 1) over every word after the sync word; a good frame leaves 0.
  uint32_t crc = 0;
  for (uint32_t i = 2; i + 1 < bytes; i += 2) {
    uint8_t word[2] = {swapped ? frame[i + 1] : frame[i], swapped ? frame[i] : frame[i + 1]};
    for (uint8_t byte : word) {
      crc ^= uint32_t(byte) << 8;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) : (crc << 1);
      crc &= 0xFFFF;
    }
  }
  // At most 0xFFFF, so a bad CRC cannot look like the -1 for a frame that is cut short.
  return int32_t(crc);
}

// Searches byte by byte for a first good frame. After that, frames have to follow each other
// without a gap, and a break makes the result 0, so a chance sync word in other data is not taken
// for a stream.
uint32_t CountAC3Frames(const uint8_t* data, uint32_t length, bool swapped, uint32_t* lastFrame) {
  uint32_t count = 0;
  uint32_t position = 0;
  while (position + 6 < length) {
    uint32_t word = swapped ? (uint32_t(data[position + 1]) << 8 | data[position])
                            : (uint32_t(data[position]) << 8 | data[position + 1]);
    if (word != 0x0B77) {
      if (count > 0) return 0;  // the run broke
      ++position;
      continue;
    }
    int32_t check = Ac3FrameCrc(data + position, length - position);
    if (check == -1) return count;  // runs past the end of the data
    if (check != 0) {
      if (count > 0) return 0;
      ++position;
      continue;
    }
    ++count;
    *lastFrame = position;
    uint8_t code = swapped ? data[position + 5] : data[position + 4];
    // The step cannot be 0: a frame with an invalid size code does not pass Ac3FrameCrc.
    position += Ac3FrameBytes(code >> 6, code & 0x3F);
  }
  return count;
}

HRESULT ParseAc3Format(const uint8_t* payload, uint32_t length, bool subStream, WaveFormat* format,
                       uint32_t* filterValue, uint32_t* dataOffset) {
  uint32_t skip = 0;
  *filterValue = 0x10000000;
  *dataOffset = 0;
  if (subStream) {
    if (length < 4) return E_FAIL;
    skip = 4;
    *filterValue = payload[0];
    *dataOffset = 4;
  }
  const uint8_t* frames = payload + skip;
  uint32_t left = length - skip;
  uint32_t last = 0;
  bool swapped = false;
  // Normal byte order is tried first, and exchanged bytes if that finds no frame. The last frame
  // counted then supplies the format.
  if (CountAC3Frames(frames, left, false, &last) == 0) {
    swapped = true;
    if (CountAC3Frames(frames, left, true, &last) == 0) return VFW_E_UNKNOWN_FILE_TYPE;
  }
  if (last + 6 > left) return VFW_E_UNKNOWN_FILE_TYPE;
  uint8_t code = swapped ? frames[last + 5] : frames[last + 4];
  uint32_t fscod = code >> 6, frmsizecod = code & 0x3F;
  if (frmsizecod >= 38) return VFW_E_UNKNOWN_FILE_TYPE;
  uint32_t rate = Ac3SampleRate(fscod);
  uint32_t kbps = kAc3Rates[frmsizecod / 2];
  // A fixed value; the channel layout in the frame is not read.
  format->channels = 6;
  format->samplesPerSec = rate;
  format->avgBytesPerSec = 125 * kbps;
  format->blockAlign = uint16_t((kbps * 192000 / rate) & ~1u);
  format->bitsPerSample = 0;
  return S_OK;
}

HRESULT ParseLpcmFormat(const uint8_t* payload, uint32_t length, WaveFormat* format) {
  if (length < 7) return E_FAIL;
  uint8_t info = payload[5];
  // Example: an info byte of 0x01 means 16 bits, 2 channels and 48000 Hz, so 192000 bytes per
  // second.
  uint32_t bits = 16 + 4 * (info >> 6);
  uint32_t channels = (info & 7) + 1;
  uint32_t rate = 48000 * (1 + ((info >> 4) & 3));
  format->channels = uint16_t(channels);
  format->bitsPerSample = uint16_t(bits);
  format->samplesPerSec = rate;
  format->avgBytesPerSec = channels * bits * rate / 8;
  format->blockAlign = 0;
  return S_OK;
}
