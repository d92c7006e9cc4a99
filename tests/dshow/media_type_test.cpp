/*
 * Checks the ownership and comparison rules of CMediaType and the AM_MEDIA_TYPE helper functions.
 * Copies get their own format block and a reference on pUnk, and freeing gives both back; equality
 * and partial matching are tried one field at a time. MakeType builds the inputs from short byte
 * lists, and CountingUnknown makes the references readable as a number.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "dshow/media_type.h"

namespace {

// Counts references so the helpers' handling of pUnk shows.
class CountingUnknown : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Does not delete at zero, because the test keeps the object on its stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

CMediaType MakeType(const GUID& major, const GUID& sub, const GUID& format, std::vector<BYTE> bytes) {
  CMediaType mt(&major);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&format);
  // SetFormat has to copy the bytes, since the vector dies when this function returns.
  mt.SetFormat(bytes.data(), static_cast<ULONG>(bytes.size()));
  return mt;
}

TEST(MediaType, CopyOwnsItsFormatAndReferencesPunk) {
  CountingUnknown unk;
  CMediaType a = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1, 2, 3, 4});
  // A plain assignment takes no reference, so AddRef is called by hand and refs becomes 2. The
  // copy b and the created type each raise it to 3 for as long as they live.
  a.pUnk = &unk;
  unk.AddRef();
  {
    CMediaType b(a);
    EXPECT_EQ(unk.refs, 3u);
    ASSERT_NE(b.pbFormat, a.pbFormat);
    EXPECT_TRUE(a == b);
    b.pbFormat[0] = 9;  // the copy's block is its own
    EXPECT_TRUE(a != b);
    EXPECT_EQ(a.pbFormat[0], 1);
  }
  EXPECT_EQ(unk.refs, 2u);

  AM_MEDIA_TYPE* created = CreateMediaType(&a);
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(MediaTypesEqual(*created, a));
  EXPECT_EQ(unk.refs, 3u);
  DeleteMediaType(created);
  EXPECT_EQ(unk.refs, 2u);
  FreeMediaType(a);
  EXPECT_EQ(unk.refs, 1u);
  // The cleared pointer and length leave a's destructor no block to free a second time.
  EXPECT_EQ(a.pbFormat, nullptr);
  EXPECT_EQ(a.cbFormat, 0u);
}

TEST(MediaType, EqualityLooksAtGuidsAndFormatBytes) {
  // Each case but the first changes one field of base. The last is a prefix of its bytes, so only
  // comparing lengths tells them apart.
  const CMediaType base = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1, 2, 3});
  struct Case {
    const char* name;
    CMediaType other;
    bool equal;
  } cases[] = {
      {"same", MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1, 2, 3}), true},
      {"major", MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1, 2, 3}), false},
      {"subtype", MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_MPEG2Video, {1, 2, 3}), false},
      {"format type", MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo, {1, 2, 3}), false},
      {"format bytes", MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1, 2, 4}), false},
      {"format length", MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1, 2}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(base == c.other, c.equal) << c.name;
}

TEST(MediaType, PartialMatchTreatsNullGuidsAsWildcards) {
  const CMediaType full = MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, GUID_NULL, {});
  CMediaType majorOnly(&MEDIATYPE_Stream);
  CMediaType otherMajor(&MEDIATYPE_Video);
  CMediaType wildcard;
  EXPECT_TRUE(full.MatchesPartial(&majorOnly));
  // A default type has only null GUIDs and so matches anything.
  EXPECT_TRUE(full.MatchesPartial(&wildcard));
  EXPECT_FALSE(full.MatchesPartial(&otherMajor));
  EXPECT_TRUE(majorOnly.IsPartiallySpecified());
  EXPECT_FALSE(MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1}).IsPartiallySpecified());
}

TEST(MediaType, AssignmentReplacesTheFormatAndEmptyFormatClearsIt) {
  CMediaType a = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, {1, 2, 3});
  CMediaType b = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_WaveFormatEx, {7});
  a = b;
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.FormatLength(), 1u);
  CMediaType& same = a;
  // Going through a reference makes a real self-assignment; freeing the old block before copying
  // would lose the byte.
  a = same;  // self-assignment keeps the block
  EXPECT_EQ(a.FormatLength(), 1u);
  EXPECT_TRUE(a.SetFormat(nullptr, 0));
  EXPECT_EQ(a.Format(), nullptr);
  // A null block is valid only with length 0.
  EXPECT_FALSE(a.SetFormat(nullptr, 4));
  EXPECT_EQ(CopyMediaType(nullptr, &b), E_POINTER);
}

}  // namespace
