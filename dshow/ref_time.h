/*
 * Wraps a signed 64-bit time so that it mixes freely with plain REFERENCE_TIME values, converting
 * implicitly both ways.
 */
#pragma once
#include <windows.h>
#include <strmif.h>

// A REFERENCE_TIME (100 ns units) with millisecond helpers.
class CRefTime {
 public:
  CRefTime() = default;
  CRefTime(REFERENCE_TIME t) : m_time(t) {}
  operator REFERENCE_TIME() const { return m_time; }
  CRefTime& operator=(REFERENCE_TIME t) {
    m_time = t;
    return *this;
  }
  CRefTime& operator+=(REFERENCE_TIME t) {
    m_time += t;
    return *this;
  }
  CRefTime& operator-=(REFERENCE_TIME t) {
    m_time -= t;
    return *this;
  }
  // Division drops the fraction toward zero: 25000 units give 2 ms, and -25000 give -2.
  LONG Millisecs() const { return static_cast<LONG>(m_time / 10000); }
  REFERENCE_TIME GetUnits() const { return m_time; }

  REFERENCE_TIME m_time = 0;
};

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// The largest signed 64-bit value, so adding any positive time to it overflows.
constexpr REFERENCE_TIME kMaxTime = 0x7FFFFFFFFFFFFFFFLL;
