// Class and interface identifiers of Plinth.dll, and the media types its pins speak.
#pragma once

#include <windows.h>

// {25C27591-171D-41EE-B715-B122D54550EF}
extern const CLSID CLSID_TolvaneWorksPlinth;
// {677BA5C4-231C-4A08-BFEB-6F86878B657B}
extern const CLSID CLSID_TolvaneWorksPlinthProperties;
// {59835252-5152-4F18-BA4D-EB790DC4F942}
extern const IID IID_IPlinth;
// MEDIASUBTYPE_H264 {34363248-0000-0010-8000-00AA00389B71}; the platform declares it in no library.
extern const GUID kMediaSubtypeH264;
