// The network provider in a Wine filter graph with the BDA tuner double on "Antenna Out" and
// the logging demultiplexer double downstream: tuning, PID mapping, registrations and the
// filter's own interfaces, judged by the calls the doubles log.
#include "filters/network_provider.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/modulation.h"
#include "dshow/sdk/bda_guids.h"
#include "filters/channel_map.h"
#include "tests/doubles/logging_demux.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/tuner_double.h"
#include "tests/filters/provider_test_graph.h"

namespace {

using Lines = std::vector<std::string>;

// Searching backwards from position 0 can only match at the very start, so the rest of the line is
// never scanned.
bool StartsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The lines that start with one of the prefixes, in order.
Lines Only(const Lines& lines, std::initializer_list<const char*> prefixes) {
  // The result keeps the log's own order, not the order of the prefixes, so comparing it with a
  // list also checks the sequence of calls.
  Lines kept;
  for (const std::string& line : lines)
    for (const char* prefix : prefixes)
      if (StartsWith(line, prefix)) {
        kept.push_back(line);
        // A line that matches several prefixes is kept once. Without the break, overlapping
        // prefixes would duplicate it and spoil both the counts and the comparisons.
        break;
      }
  return kept;
}

// The prefix is matched literally, so a trailing space matters: "RfTuner.put_Frequency " leaves
// out the "RfTuner.put_FrequencyMultiplier" lines, which would otherwise be counted too.
size_t Count(const Lines& lines, const std::string& prefix) { return Only(lines, {prefix.c_str()}).size(); }

// What one tune programs, in order, on a tuner with every node: the demodulator change set,
// then the RF tuner change set.
Lines ExpectedTune(const char* demodulator, LONG modulationType, ULONG frequency, ULONG multiplier, LONG bandwidth) {
  // The node name prefixes each demodulator line, so one list serves "Vsb8" as well as "Cofdm".
  const std::string d = demodulator;
  // The tests compare the whole list, so an additional, absent or reordered call fails them. Each
  // of the two change sets has its own start, check and commit, and the demodulator is committed
  // before the RF values are put. Only the modulation type, bandwidth, multiplier and frequency
  // vary; the other values are -1 in every tune.
  return {"DeviceControl.StartChanges",
          d + ".put_InnerFECMethod -1",
          d + ".put_InnerFECRate -1",
          d + ".put_ModulationType " + std::to_string(modulationType),
          d + ".put_OuterFECMethod -1",
          d + ".put_OuterFECRate -1",
          d + ".put_SpectralInversion -1",
          d + ".put_SymbolRate -1",
          "DeviceControl.CheckChanges",
          "DeviceControl.CommitChanges",
          "DeviceControl.StartChanges",
          "Lnb.put_LocalOscilatorFrequencyLowBand -1",
          "Lnb.put_LocalOscilatorFrequencyHighBand -1",
          "Lnb.put_HighLowSwitchFrequency -1",
          "RfTuner.put_Polarity -1",
          "RfTuner.put_Range -1",
          "RfTuner.put_Bandwidth " + std::to_string(bandwidth),
          "RfTuner.put_FrequencyMultiplier " + std::to_string(multiplier),
          "RfTuner.put_Frequency " + std::to_string(frequency),
          "DeviceControl.CheckChanges",
          "DeviceControl.CommitChanges"};
}

// The calls that count as tuning. PID filter, topology and registration lines are left out, and of
// the RF tuner only its put calls are taken, so an empty result means that no tuning value was
// written.
const std::initializer_list<const char*> kProgramming = {"DeviceControl.", "Vsb8.", "Qam.",
                                                         "Cofdm.",         "Lnb.",  "RfTuner.put"};

// Fixture for a graph that a test builds step by step: the base supplies graph, provider and np,
// AddTuner puts the tuner on the provider, and AddDemux goes behind that tuner. Tests that need an
// unconnected provider make their calls before AddTuner.
class NetworkProvider : public ProviderTestGraph {
 protected:
  // Either entry may be null, since some tests add no demultiplexer and one adds no tuner.
  void TearDown() override { TearDownChecking({demux ? demux->GetOwner() : nullptr, tuner}); }

  // The tuner double on "Antenna Out", with settings given before it connects.
  void AddTuner(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> settings = {}) {
    // Starts as a failure, so the assertion below passes only if CreateInstance itself writes a
    // success code.
    HRESULT hr = E_FAIL;
    CUnknown* unknown = CTunerDouble::CreateInstance(nullptr, &hr);
    ASSERT_HRESULT_SUCCEEDED(hr);
    // A new CUnknown object starts with a reference count of zero. This query takes the first
    // reference, and the fixture holds it through tuner.
    ASSERT_HRESULT_SUCCEEDED(unknown->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&tuner)));
    ITunerDouble* control = nullptr;
    ASSERT_HRESULT_SUCCEEDED(tuner->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&control)));
    // The settings have to be in place before Connect, because the tuner registers with the
    // provider while connecting. With PinsOnDemand, for example, the missing output pin has
    // already been created when AddTuner returns.
    for (const auto& setting : settings) EXPECT_EQ(control->SetConfig(setting.first, setting.second), S_OK);
    control->Release();
    ASSERT_HRESULT_SUCCEEDED(graph.Add(tuner, kTunerDoubleName));
    ASSERT_HRESULT_SUCCEEDED(graph.Connect(provider, L"Antenna Out", tuner, L"Antenna In"));
  }

  // The logging demultiplexer behind the tuner: it registers as it connects.
  void AddDemux() {
    // AddTuner has to run first: the tuner is the upstream end of this connection and is null
    // until then.
    demux = CLoggingDemux::Create();
    ASSERT_HRESULT_SUCCEEDED(graph.Add(demux, L"Demux"));
    ASSERT_HRESULT_SUCCEEDED(graph.Connect(tuner, L"MPEG-2 Transport", demux, L"MPEG-2 Stream"));
  }

  Lines TunerLog() { return TunerDoubleLog(tuner); }
  // Connecting already leaves registration lines in the log. Clearing it just before the step
  // under test lets that step's calls be compared as a complete list.
  void ClearTunerLog() {
    ITunerDouble* control = nullptr;
    tuner->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&control));
    control->ClearLog();
    control->Release();
  }
  void ExpectChannel(LONG map, LONG physical, LONG modulation) {
    // The provider reports -1 for "no channel", so the outputs start at -2. A call that returns
    // S_OK without writing them then fails the comparison instead of passing as an empty channel.
    LONG m = -2, p = -2, mod = -2;
    ASSERT_EQ(np->GetCurrentChannel(&m, &p, &mod), S_OK);
    EXPECT_EQ(m, map);
    EXPECT_EQ(p, physical);
    EXPECT_EQ(mod, modulation);
  }

  // Null until AddTuner; afterwards it holds the reference taken there.
  IBaseFilter* tuner = nullptr;
  // Null until AddDemux. It is kept as the class, not as an interface, so that tests can read its
  // log and pins directly.
  CLoggingDemux* demux = nullptr;
};

// Follows one selection through stop and run. While stopped, SelectChannel only stores the
// channel, the run tunes it, and GetCurrentChannel reports what is tuned rather than what is
// stored.
TEST_F(NetworkProvider, SelectWhileStoppedIsTunedOnceByTheRun) {
  AddTuner();
  ClearTunerLog();
  ASSERT_EQ(np->SelectChannel(7, 0, kModulation8Vsb), S_OK);
  EXPECT_TRUE(Only(TunerLog(), kProgramming).empty()) << "nothing is tuned while stopped";
  ExpectChannel(-1, -1, -1);

  ASSERT_HRESULT_SUCCEEDED(graph.Run());
  // For map 0 the frequency put is 1.75 MHz below the table's value: 177000000 - 1750000 =
  // 175250000, with multiplier 1.
  EXPECT_EQ(Only(TunerLog(), kProgramming), ExpectedTune("Vsb8", 23, 175250000, 1, -1));
  ExpectChannel(0, 7, kModulation8Vsb);

  // Stop forgets the current channel, not the kept one: the next run tunes it again.
  ASSERT_HRESULT_SUCCEEDED(graph.Stop());
  ExpectChannel(-1, -1, -1);
  ClearTunerLog();
  ASSERT_HRESULT_SUCCEEDED(graph.Run());
  EXPECT_EQ(Count(TunerLog(), "RfTuner.put_Frequency "), 1u);
  ExpectChannel(0, 7, kModulation8Vsb);

  // Running, a selection tunes at once; COFDM on the European map has a kHz frequency.
  ClearTunerLog();
  ASSERT_EQ(np->SelectChannel(10, 4, kModulationCofdm64Qam), S_OK);
  // The frequency is given in units of the multiplier: 212500 times 1000 is 212.5 MHz. This map
  // takes no 1.75 MHz offset, and the bandwidth is 7 instead of -1.
  EXPECT_EQ(Only(TunerLog(), kProgramming), ExpectedTune("Cofdm", 3, 212500, 1000, 7));
  ExpectChannel(4, 10, kModulationCofdm64Qam);
}

TEST_F(NetworkProvider, PauseWithNothingSelectedTunesNothing) {
  AddTuner();
  ClearTunerLog();
  // What the graph's run does first: the kept physical channel is -1.
  EXPECT_EQ(provider->Pause(), E_INVALIDARG);
  EXPECT_TRUE(Only(TunerLog(), kProgramming).empty());
  ExpectChannel(-1, -1, -1);
  FILTER_STATE state{};
  // Pause has failed, yet the filter did enter the paused state. GetState therefore answers with a
  // success code that says no data can be cued, and the filter still needs the Stop below.
  EXPECT_EQ(provider->GetState(0, &state), VFW_S_CANT_CUE);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(provider->Stop(), S_OK);
}

// Sweeps maps and channels beyond both ends of the tables, then the modulations on one fixed
// channel. The graph runs throughout, so each accepted selection programs the tuner at once and
// can be judged by its own log.
TEST_F(NetworkProvider, TuneProgramsOnlyValuesOfTheTables) {
  AddTuner();
  // Something must be selected before the run, since pausing without a kept channel returns
  // E_INVALIDARG.
  ASSERT_EQ(np->SelectChannel(7, 0, 1), S_OK);
  ASSERT_HRESULT_SUCCEEDED(graph.Run());
  for (LONG map = -1; map <= 8; ++map) {
    for (LONG channel = -2; channel <= 200; ++channel) {
      ClearTunerLog();
      const HRESULT hr = np->SelectChannel(channel, map, kModulation8Vsb);
      const Lines log = TunerLog();
      const Lines frequencies = Only(log, {"RfTuner.put_Frequency "});
      // Maps 0 to 6 have tables. For -1, 7 and 8 the value looked up below is not used.
      const bool tableMap = map >= 0 && map <= 6;
      const int32_t table = ChannelTableFrequency(map, channel);
      SCOPED_TRACE("map " + std::to_string(map) + " channel " + std::to_string(channel));
      // There are two reasons for refusal: channel -1, whatever the map, and a zero entry in a map
      // that has a table. Channel -2 on map 7 is neither, so it is accepted and reported as the
      // current channel. A refused selection must not program anything, not even the demodulator.
      if (channel == -1 || (tableMap && table == 0)) {
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_TRUE(Only(log, kProgramming).empty());
        continue;
      }
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(Count(log, "Vsb8.put_ModulationType 23"), 1u);
      if (!tableMap) {
        EXPECT_TRUE(frequencies.empty()) << "a map past the tables programs the demodulator only";
        ExpectChannel(map, channel, kModulation8Vsb);
        continue;
      }
      // An assertion rather than an expectation, because the first element is read below.
      ASSERT_EQ(frequencies.size(), 1u);
      const uint32_t multiplier = map <= 3 ? 1 : 1000;
      // Maps 0 to 3 are tuned 1.75 MHz below the table value, except channel 1 on maps 2 and 3,
      // which uses the table value unchanged. Maps 4 to 6 take no offset but are divided by 1000,
      // so a table value of 212500000 is put as 212500.
      const bool carrier = map <= 3 && !(channel == 1 && map >= 2);
      const uint32_t expected = (uint32_t(table) - (carrier ? 1750000u : 0u)) / multiplier;
      EXPECT_EQ(frequencies[0], "RfTuner.put_Frequency " + std::to_string(expected));
    }
  }

  // Every modulation on one channel: its demodulator node and setting, or no demodulator.
  const struct {
    // The value passed to SelectChannel. The list covers the single bits from 1 to 256, the byte
    // form of COFDM automatic, and values that select no demodulator: 0, the combination 3, 512
    // and -1.
    LONG modulation;
    const char* line;  // null: no demodulator is programmed
  } modes[] = {{1, "Vsb8.put_ModulationType 23"},
               {2, "Qam.put_ModulationType 3"},
               {4, "Qam.put_ModulationType 11"},
               {8, "Vsb8.put_AutoDemodulate"},
               {16, "Qam.put_AutoDemodulate"},
               {32, "Cofdm.put_ModulationType 20"},
               {64, "Cofdm.put_ModulationType 1"},
               {128, "Cofdm.put_ModulationType 3"},
               {256, "Cofdm.put_AutoDemodulate"},
               {kModulationByteCofdmAuto, "Cofdm.put_AutoDemodulate"},
               {0, nullptr},
               {3, nullptr},
               {512, nullptr},
               {-1, nullptr}};
  for (const auto& mode : modes) {
    ClearTunerLog();
    // An unknown modulation is not an error: the selection succeeds and the frequency is still
    // tuned, as the last check in this loop confirms.
    EXPECT_EQ(np->SelectChannel(30, 1, mode.modulation), S_OK) << mode.modulation;
    const Lines demodulation = Only(TunerLog(), {"Vsb8.put", "Qam.put", "Cofdm.put"});
    if (mode.line) {
      EXPECT_EQ(Count(demodulation, mode.line), 1u) << mode.modulation;
    } else {
      EXPECT_TRUE(demodulation.empty()) << mode.modulation;
    }
    EXPECT_EQ(Count(TunerLog(), "RfTuner.put_Frequency 259250000"), 1u) << mode.modulation;
  }
  // The byte form of COFDM automatic is reported as the mask value.
  ExpectChannel(1, 30, -1);
  // The loop ended with modulation -1, which is reported back unchanged. The byte form is the one
  // converted here.
  np->SelectChannel(30, 1, kModulationByteCofdmAuto);
  ExpectChannel(1, 30, kModulationCofdmAuto);
}

TEST_F(NetworkProvider, ModulationCapsProbeEachDemodulatorForAutomaticMode) {
  // Not connected: no tuner to ask.
  LONG mask = -1;
  EXPECT_EQ(np->GetModulationCaps(&mask), E_FAIL);
  AddTuner({{L"Nodes", L"rf,8vsb,qam,pid"}, {L"AutoDemodulate", L"qam"}});
  ClearTunerLog();
  ASSERT_EQ(np->GetModulationCaps(&mask), S_OK);
  // Having a node is enough for its fixed modes: 1 for 8VSB, 2 and 4 for QAM. The automatic modes
  // depend on the probe: 16 is set because QAM accepts it, 8 is missing because 8VSB refuses.
  // Without a COFDM node there are no COFDM bits. The mask is 23.
  EXPECT_EQ(mask, 1 | 2 | 4 | 16);
  const Lines probes = Only(TunerLog(), {"Vsb8.", "Qam.", "Cofdm."});
  EXPECT_EQ(probes, (Lines{"Vsb8.put_AutoDemodulate refused", "Qam.put_AutoDemodulate"}));

  // A COFDM tuner that takes automatic mode.
  ITunerDouble* control = nullptr;
  tuner->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&control));
  // The nodes change on a tuner that is already connected, so the new mask below also shows that
  // the provider asks the tuner again instead of repeating its first answer.
  control->SetConfig(L"Nodes", L"rf,cofdm");
  control->SetConfig(L"AutoDemodulate", L"cofdm");
  control->Release();
  ASSERT_EQ(np->GetModulationCaps(&mask), S_OK);
  EXPECT_EQ(mask, 32 | 64 | 128 | 256);
}

// In SetStreamPids the third argument goes to pin 2, the fourth to pin 3, and the fifth only to
// the tuner's PID filter. Each call first unmaps what the previous one mapped, so the steps below
// build on each other.
TEST_F(NetworkProvider, StreamPidsGoToThePinsAndTheTunersPidFilter) {
  AddTuner();
  EXPECT_EQ(np->SetStreamPids(2, 0x81, 0x31, 0x34, 0x31, FALSE), E_NOINTERFACE) << "no demultiplexer yet";
  AddDemux();
  ASSERT_EQ(np->SelectChannel(7, 0, 1), S_OK);
  ASSERT_HRESULT_SUCCEEDED(graph.Run());
  // Refused while running: the tuner and the demultiplexer stay registered.
  IPin* antennaOut = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CTestGraph::FindPin(provider, L"Antenna Out", &antennaOut));
  // The refusal matters for the rest of the test: a disconnection would unregister the tuner, and
  // the PID calls below need it.
  EXPECT_EQ(antennaOut->Disconnect(), VFW_E_NOT_STOPPED);
  antennaOut->Release();

  ClearTunerLog();
  demux->ClearLog();
  ASSERT_EQ(np->SetStreamPids(2, 0x81, 0x31, 0x34, 0x31, FALSE), S_OK);
  EXPECT_EQ(demux->Log(), (Lines{"2.MapPID 49 1", "3.MapPID 52 1"}));
  // 0x31 is 49 and 0x34 is 52. The mode is set before each mapping, and 49 is mapped twice because
  // the fifth PID equals the video PID; duplicates are not merged.
  EXPECT_EQ(Only(TunerLog(), {"PidFilter"}),
            (Lines{"PidFilterMode.SetPidFilterMode -1", "PidFilter.MapPID 49 0", "PidFilterMode.SetPidFilterMode -1",
                   "PidFilter.MapPID 52 0", "PidFilterMode.SetPidFilterMode -1", "PidFilter.MapPID 49 0"}));

  // Video -1: the old video PID goes and none comes; the whole stream leaves the tuner's
  // PID filter in mode 0 with no PIDs, while the pins still get theirs.
  ClearTunerLog();
  demux->ClearLog();
  ASSERT_EQ(np->SetStreamPids(2, 0x81, -1, 0x44, 0x41, TRUE), S_OK);
  EXPECT_EQ(demux->Log(), (Lines{"2.UnmapPID 49", "3.UnmapPID 52", "3.MapPID 68 1"}));
  // Three steps can be read from this: video only unmaps 49, audio unmaps 52 and sets mode 0, and
  // the fifth PID unmaps its 49 and sets mode 0. The -1 causes no mode call, and with the whole
  // stream requested the new PIDs 68 and 65 are not mapped in the tuner.
  EXPECT_EQ(Only(TunerLog(), {"PidFilter"}),
            (Lines{"PidFilter.UnmapPID 49", "PidFilter.UnmapPID 52", "PidFilterMode.SetPidFilterMode 0",
                   "PidFilter.UnmapPID 49", "PidFilterMode.SetPidFilterMode 0"}));

  // PIDs past the 13-bit range (a scan's derived values) are not mapped anywhere.
  ClearTunerLog();
  demux->ClearLog();
  // 0x1FFF still fits in 13 bits but is not mapped either, so the highest PID counts as none.
  ASSERT_EQ(np->SetStreamPids(0, 0, 0x100011, 0x100014, 0x1FFF, FALSE), S_OK);
  // Pin 2 has nothing to unmap because its last PID was -1; only the audio PID 0x44, which is 68,
  // is removed.
  EXPECT_EQ(demux->Log(), (Lines{"3.UnmapPID 68"}));
  EXPECT_TRUE(Only(TunerLog(), {"PidFilter.MapPID", "PidFilterMode"}).empty());

  // After Stop the earlier PIDs are forgotten, so a new set unmaps nothing.
  ASSERT_EQ(np->SetStreamPids(0, 0, 0x31, 0x34, 0x31, FALSE), S_OK);
  ASSERT_HRESULT_SUCCEEDED(graph.Stop());
  demux->ClearLog();
  // Pins can be mapped while the graph is stopped. If the PIDs had been remembered across Stop,
  // unmap calls for 49 and 52 would come first.
  ASSERT_EQ(np->SetStreamPids(0, 0, 0x51, 0x54, 0x51, FALSE), S_OK);
  EXPECT_EQ(demux->Log(), (Lines{"2.MapPID 81 1", "3.MapPID 84 1"}));
}

TEST_F(NetworkProvider, TablePidsAndClearingThem) {
  ULONG pids[] = {0, 0x1FFB};
  EXPECT_EQ(np->ClearPidMaps(), E_FAIL) << "nothing on Antenna Out";
  EXPECT_EQ(np->MapPsiPids(pids, 2, FALSE), E_FAIL) << "the tuner step fails without a tuner";
  AddTuner({{L"Nodes", L"rf,8vsb,pid"}});  // a PID filter without the mode interface
  AddDemux();
  ClearTunerLog();
  demux->ClearLog();
  ASSERT_EQ(np->MapPsiPids(pids, 2, FALSE), S_OK);
  // The whole list goes to pin 1 in a single call; 0x1FFB is 8187.
  EXPECT_EQ(demux->Log(), (Lines{"1.MapPID 0,8187 2"}));
  EXPECT_EQ(Only(TunerLog(), {"PidFilter"}), (Lines{"PidFilter.MapPID 0,8187 0"}));
  // The whole stream with no mode interface: the tuner maps nothing.
  ClearTunerLog();
  ASSERT_EQ(np->MapPsiPids(pids, 1, TRUE), S_OK);
  EXPECT_TRUE(Only(TunerLog(), {"PidFilter"}).empty());

  ClearTunerLog();
  demux->ClearLog();
  // The mapped PIDs are read back with EnumPIDMap and unmapped one by one, so clearing follows
  // what the tuner and the pin report. Of the demultiplexer's pins only pin 1 is cleared.
  ASSERT_EQ(np->ClearPidMaps(), S_OK);
  EXPECT_EQ(Only(TunerLog(), {"PidFilter"}),
            (Lines{"PidFilter.EnumPIDMap", "PidFilter.UnmapPID 0", "PidFilter.UnmapPID 8187"}));
  EXPECT_EQ(demux->Log(), (Lines{"1.EnumPIDMap", "1.UnmapPID 0", "1.UnmapPID 8187"}));
  EXPECT_TRUE(demux->Pin(L"1")->Mapped().empty());
}

TEST_F(NetworkProvider, DemultiplexerGetsItsThreePinsAndRegisteringAgainReleasesTheFirst) {
  AddTuner();
  AddDemux();
  // Each pin is deleted by name before it is created, so a pin of that name left from earlier
  // cannot get in the way. Context 2 follows the tuner's context 1.
  EXPECT_EQ(demux->Log(), (Lines{"DeleteOutputPin 1", "CreateOutputPin 1", "DeleteOutputPin 2", "CreateOutputPin 2",
                                 "DeleteOutputPin 3", "CreateOutputPin 3", "Registered 2"}));
  EXPECT_EQ(CTestGraph::PinNames(demux), (std::vector<std::wstring>{L"MPEG-2 Stream", L"1", L"2", L"3"}));

  const CMediaType& sections = demux->Pin(L"1")->Type();
  EXPECT_TRUE(sections.majortype == KSDATAFORMAT_TYPE_MPEG2_SECTIONS);
  EXPECT_TRUE(sections.subtype == MEDIASUBTYPE_None);
  EXPECT_EQ(sections.cbFormat, 0u);
  const CMediaType& video = demux->Pin(L"2")->Type();
  EXPECT_TRUE(video.subtype == MEDIASUBTYPE_MPEG2_VIDEO);
  EXPECT_TRUE(video.formattype == FORMAT_MPEG2Video);
  EXPECT_EQ(video.lSampleSize, 65536u);
  // The format ends with the sequence header: 132 bytes precede dwSequenceHeader and the header
  // has 86, which makes 218. The size of the structure itself would not give this number, as it
  // includes padding and a one-element array.
  ASSERT_EQ(video.cbFormat, 218u);
  const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(video.pbFormat);
  EXPECT_EQ(info->hdr.bmiHeader.biWidth, 720);
  EXPECT_EQ(info->hdr.bmiHeader.biHeight, 480);
  // In units of 100 ns, this is about 29.97 frames per second.
  EXPECT_EQ(info->hdr.AvgTimePerFrame, 333667);
  EXPECT_EQ(info->cbSequenceHeader, 86u);
  const BYTE* sequence = video.pbFormat + offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
  EXPECT_EQ(std::vector<BYTE>(sequence, sequence + 4), (std::vector<BYTE>{0x00, 0x00, 0x01, 0xB3}));
  EXPECT_EQ(std::vector<BYTE>(sequence + 76, sequence + 86),
            (std::vector<BYTE>{0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00}));
  const CMediaType& audio = demux->Pin(L"3")->Type();
  EXPECT_TRUE(audio.subtype == MEDIASUBTYPE_DOLBY_AC3);
  ASSERT_EQ(audio.cbFormat, sizeof(WAVEFORMATEX));
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(audio.pbFormat);
  EXPECT_EQ(wave->wFormatTag, 0x2000);
  EXPECT_EQ(wave->nChannels, 6);
  EXPECT_EQ(wave->nSamplesPerSec, 48000u);
  EXPECT_EQ(wave->nBlockAlign, 768);

  // Registering again: new pins, and the provider lets go of the first three and of the first
  // reference to the demultiplexer.
  const LONG demuxRefs = RefCount(demux->GetOwner());
  IBDA_NetworkProvider* registration = nullptr;
  ASSERT_HRESULT_SUCCEEDED(provider->QueryInterface(IID_IBDA_NetworkProvider, reinterpret_cast<void**>(&registration)));
  ULONG context = 0;
  // The same filter registers a second time without unregistering first. It gets context 2 again,
  // and the device registered after it gets 3.
  ASSERT_EQ(registration->RegisterDeviceFilter(demux->GetOwner(), &context), S_OK);
  EXPECT_EQ(context, 2u);
  // Six would be alive if the provider still held the pins of the first registration.
  EXPECT_EQ(demux->LivePins(), 3) << "the first pins were released";
  EXPECT_EQ(RefCount(demux->GetOwner()), demuxRefs);

  // A device of another kind neither replaces the demultiplexer nor becomes the tuner.
  CRecordingSink* plain = CRecordingSink::Create();
  // The test's own reference keeps the sink alive when the provider releases it at unregistering;
  // it is given back below.
  plain->NonDelegatingAddRef();
  ASSERT_EQ(registration->RegisterDeviceFilter(plain->GetOwner(), &context), S_OK);
  EXPECT_EQ(context, 3u);
  EXPECT_EQ(np->SetStreamPids(0, 0, 0x31, -1, -1, FALSE), S_OK) << "the demultiplexer is still registered";
  EXPECT_EQ(registration->UnRegisterDeviceFilter(3), S_OK);
  plain->NonDelegatingRelease();

  // Unregistering the demultiplexer releases its pins' maps; the pins stay in it.
  ASSERT_EQ(registration->UnRegisterDeviceFilter(2), S_OK);
  EXPECT_EQ(RefCount(demux->GetOwner()), demuxRefs - 1);
  EXPECT_EQ(np->SetStreamPids(0, 0, 0x31, -1, -1, FALSE), E_NOINTERFACE);
  EXPECT_NE(demux->Pin(L"2"), nullptr);
  registration->Release();
}

TEST_F(NetworkProvider, TunerWithoutItsOutputPinGetsItFromTheTopology) {
  AddTuner({{L"PinsOnDemand", L"1"}});
  const Lines topology = Only(TunerLog(), {"Topology.CreatePin", "Topology.CreateTopology", "NetworkProvider."});
  // The registration line contains the call's result and context, so it is written once the call
  // has returned. The topology calls stand before it: the output pin already exists when
  // registration is complete.
  EXPECT_EQ(topology, (Lines{"Topology.CreatePin 1 0x00000000 id 1", "Topology.CreateTopology 0 1",
                             "NetworkProvider.RegisterDeviceFilter 0x00000000 context 1"}));
  EXPECT_EQ(CTestGraph::PinNames(tuner), (std::vector<std::wstring>{L"Antenna In", L"MPEG-2 Transport"}));
}

TEST_F(NetworkProvider, FilterInterfacesAndAntennaPin) {
  LONG a = 0, b = 0, c = 0;
  ASSERT_EQ(np->GetParameters(&a, &b, &c), S_OK);
  EXPECT_EQ(std::vector<LONG>({a, b, c}), std::vector<LONG>({31, 65, 68}));
  EXPECT_EQ(np->GetParameters(nullptr, &b, &c), E_POINTER);
  ASSERT_EQ(np->SetParameters(1, 2, 3), S_OK);
  np->GetParameters(&a, &b, &c);
  EXPECT_EQ(std::vector<LONG>({a, b, c}), std::vector<LONG>({1, 2, 3}));

  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_HRESULT_SUCCEEDED(provider->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
  CAUUID list{};
  ASSERT_EQ(pages->GetPages(&list), S_OK);
  // The element is read next, so a wrong count has to end the test here.
  ASSERT_EQ(list.cElems, 1u);
  EXPECT_TRUE(list.pElems[0] == CLSID_NetworkProviderPropertyPage);
  CoTaskMemFree(list.pElems);
  pages->Release();

  CLSID clsid{};
  EXPECT_EQ(provider->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_TolvaneWorksNetworkProvider);
  EXPECT_EQ(CTestGraph::PinNames(provider), std::vector<std::wstring>{L"Antenna Out"});

  IPin* pin = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CTestGraph::FindPin(provider, L"Antenna Out", &pin));
  IEnumMediaTypes* types = nullptr;
  ASSERT_HRESULT_SUCCEEDED(pin->EnumMediaTypes(&types));
  AM_MEDIA_TYPE* type = nullptr;
  int count = 0;
  while (types->Next(1, &type, nullptr) == S_OK) {
    EXPECT_TRUE(type->majortype == KSDATAFORMAT_TYPE_BDA_ANTENNA);
    EXPECT_TRUE(type->subtype == MEDIASUBTYPE_None);
    EXPECT_TRUE(type->formattype == FORMAT_None);
    EXPECT_EQ(type->cbFormat, 0u);
    // Each type returned by Next belongs to the caller, including its format block, and must be
    // freed before the pointer is overwritten.
    DeleteMediaType(type);
    ++count;
  }
  EXPECT_EQ(count, 2);
  types->Release();
  CMediaType transport(&MEDIATYPE_Stream);
  EXPECT_NE(pin->QueryAccept(&transport), S_OK);
  pin->Release();

  // A transport-stream sink is no antenna input.
  CRecordingSink* sink = CRecordingSink::Create();
  sink->NonDelegatingAddRef();
  ASSERT_HRESULT_SUCCEEDED(graph.Add(sink, L"sink"));
  // The transport type is passed explicitly, so both sides are offered a type that the sink can
  // take and the antenna pin refuses.
  EXPECT_FALSE(SUCCEEDED(graph.Connect(provider, L"Antenna Out", sink, L"In", &transport)));
  // The graph lets go of the sink first, then the test gives up its own reference.
  graph.Remove(sink);
  sink->NonDelegatingRelease();
}

}  // namespace
