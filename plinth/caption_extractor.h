// Pulls ATSC A/53 closed captions out of an MPEG-2 video elementary stream.
//
// The stream is framed at start codes one byte at a time; sequence, group and picture headers
// with their extensions and user data are parsed in place; the EIA-608 field-1 pairs of each
// picture are collected, and pictures are put from coded order into display order with the
// three-record rotation a decoder uses for its reference frames. Every displayed picture that
// carried pairs becomes one caption sample. No picture data is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/bounded_reader.h"
#include "plinth/caption_sink.h"

class CCaptionExtractor {
 public:
  static constexpr size_t kUnitBufferSize = 8 * 1024 * 1024;
  static constexpr int kCaptionBytes = 256;

  // Allocates the unit buffer without throwing; null when it cannot be had.
  static std::unique_ptr<CCaptionExtractor> Create(ICaptionSink* sink, size_t buffer_size = kUnitBufferSize);
  ~CCaptionExtractor();

  CCaptionExtractor(const CCaptionExtractor&) = delete;
  CCaptionExtractor& operator=(const CCaptionExtractor&) = delete;

  // One byte of the stream, in order.
  void FeedByte(uint8_t byte);
  // A run of bytes: the same as FeedByte on each, with bulk copies between start codes.
  void Feed(const uint8_t* data, size_t size);

  // Media type change, discontinuity or flush: back outside a sequence.
  void Reset();

  // No more data will come: finishes the pending units and the last frame as a sequence end
  // code does, since many streams end without one.
  void EndOfStream();

  uint64_t DeliveryCount() const { return delivery_counter_; }

 private:
  struct PictureRecord {
    int64_t time = 0;
    int coding_type = 0;
    uint8_t bytes[kCaptionBytes] = {};
    int count = 0;
  };

  CCaptionExtractor(ICaptionSink* sink, uint8_t* buffer, size_t size);

  void OnStartCode(uint8_t code);
  void FinishGop(size_t end);
  void FinishPicture(size_t end);
  void EndSequence();
  void StoreRun(const uint8_t* data, size_t size);
  bool MakeRoom();

  void SetUnitBuffer(size_t start, size_t length);
  uint32_t NextStartCode();
  void ParseSequenceHeader();
  void ParseGopHeader();
  void ParsePictureHeader();
  void ParseExtensionsAndUserData();
  void ParseExtension();
  void ExtractCaptionData();
  void InitializeSequence();
  void ProcessPicture(int picture_number, int64_t time);
  void RotatePictureBuffers();
  void ReorderFrame(int picture_number);
  void OutputPicture(PictureRecord* record);
  void DeliverCaptions(const PictureRecord& record);

  ICaptionSink* sink_;

  // Framer.
  uint8_t* buffer_;
  size_t capacity_;
  size_t write_index_ = 0;
  uint32_t shift_ = 0xFFFFFFFF;
  int sequence_count_ = 0;
  bool picture_pending_ = false;
  size_t picture_start_ = 0;
  int64_t latched_time_ = 0;
  bool gop_pending_ = false;
  size_t gop_start_ = 0;
  size_t sequence_start_ = 0;
  int sequence_picture_number_ = 0;

  // Header state.
  int picture_coding_type_ = 0;
  int picture_structure_ = 0;
  bool second_field_ = false;
  bool mpeg2_ = false;

  // Caption accumulator.
  uint8_t captions_[kCaptionBytes] = {};
  int caption_count_ = 0;

  PictureRecord records_[3];
  PictureRecord* past_ = &records_[0];
  PictureRecord* b_picture_ = &records_[1];
  PictureRecord* future_ = &records_[2];
  PictureRecord* current_ = nullptr;
  // The record a first field stamped: its second field adds to it instead of replacing it.
  PictureRecord* first_field_ = nullptr;

  uint64_t delivery_counter_ = 0;
  int64_t last_start_ = 0;

  BoundedReader unit_;
};
