// The recording timers: 648-byte records stored byte for byte as "TIM " chunks of
// "Settings v2.bin", and the table of up to 512 of them that the application state holds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tables/store/tune_request.h"

class CBDAFilterGraph;
struct TunerManager;

// A GUID as the record stores it.
struct TimerIdentity {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  friend bool operator==(const TimerIdentity&, const TimerIdentity&) = default;
};
static_assert(sizeof(TimerIdentity) == 16);

constexpr uint8_t kTimerOnce = 0;
constexpr uint8_t kTimerWeekly = 1;

// Weekday mask bits: 0x40 >> weekday, Sunday first.
constexpr uint8_t kTimerSunday = 0x40;
constexpr uint8_t kTimerSaturday = 0x01;
constexpr uint8_t kTimerDaily = 0x7F;
constexpr uint8_t kTimerMondayToFriday = 0x3E;

struct TimerRecord {
  uint8_t reserved0[24];  // written as zero
  TuneRequest Channel;    // what to record
  uint32_t Start;         // Unix time (UTC)
  uint32_t End;
  uint8_t reserved48[8];
  char16_t Name[256];  // NUL-terminated
  uint8_t InProgress;  // 1 while its recording runs; cleared on load
  uint8_t reserved569[7];
  CBDAFilterGraph* RecordingGraph;  // in memory only; cleared on load
  int32_t reserved584;              // -1 as initialised
  TimerIdentity Identity;
  uint8_t Mode;  // kTimerOnce or kTimerWeekly
  uint8_t WeekdayMask;
  uint8_t reserved606[2];
  int64_t LocalStart;  // local calendar time in seconds since 1970 as if it were UTC
  int32_t Duration;    // seconds
  uint8_t reserved620[28];
};

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(void*) == 8, "the record holds a 64-bit graph reference");
static_assert(sizeof(TimerRecord) == 648);
static_assert(offsetof(TimerRecord, reserved0) == 0);
static_assert(offsetof(TimerRecord, Channel) == 24);
static_assert(offsetof(TimerRecord, Start) == 40);
static_assert(offsetof(TimerRecord, End) == 44);
static_assert(offsetof(TimerRecord, reserved48) == 48);
static_assert(offsetof(TimerRecord, Name) == 56);
static_assert(offsetof(TimerRecord, InProgress) == 568);
static_assert(offsetof(TimerRecord, reserved569) == 569);
static_assert(offsetof(TimerRecord, RecordingGraph) == 576);
static_assert(offsetof(TimerRecord, reserved584) == 584);
static_assert(offsetof(TimerRecord, Identity) == 588);
static_assert(offsetof(TimerRecord, Mode) == 604);
static_assert(offsetof(TimerRecord, WeekdayMask) == 605);
static_assert(offsetof(TimerRecord, reserved606) == 606);
static_assert(offsetof(TimerRecord, LocalStart) == 608);
static_assert(offsetof(TimerRecord, Duration) == 616);
static_assert(offsetof(TimerRecord, reserved620) == 620);

constexpr int32_t kMaxTimers = 512;

struct TimerTable {
  TimerRecord records[kMaxTimers];
  int32_t count;        // records 0 to count - 1 are in use, in the order they were added
  TunerManager* owner;  // gives the number of running tuner graphs
};
