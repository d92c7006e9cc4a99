/*
 * Builds the folder's relative name first, then has the shell create it under the user's
 * application data and return the full path; either step failing reports an error and empties the
 * path.
 */
#include "app/data_folder.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "app/error_box.h"
#include "app/hresult_name.h"

HRESULT GetDataFolderPath(const wchar_t* instanceName, wchar_t (&path)[MAX_PATH]) {
  wchar_t subPath[MAX_PATH] = L"Quillon (x64)";
  // Instance "Two" gives "Quillon (x64)\Two"; PathAppendW fails when the result would exceed
  // MAX_PATH.
  if (instanceName && instanceName[0] && !PathAppendW(subPath, instanceName)) {
    path[0] = L'\0';
    ShowErrorBox("Can not get data folder path. Error %s", GetHResultName(E_INVALIDARG));
    return E_FAIL;
  }
  HRESULT hr =
      SHGetFolderPathAndSubDirW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, subPath, path);
  if (FAILED(hr)) {
    path[0] = L'\0';
    ShowErrorBox("Can not get data folder path. Error %s", GetHResultName(hr));
    return E_FAIL;
  }
  return S_OK;
}
