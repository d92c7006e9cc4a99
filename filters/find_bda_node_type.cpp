/*
 * Gives the type of the first node whose function matches, among at most 16 descriptors; on
 * failure the output stays untouched.
 */
#include "filters/find_bda_node_type.h"

HRESULT FindBdaNodeType(ULONG* nodeType, IBDA_Topology* topology, REFGUID nodeFunction) {
  if (!nodeType || !topology) return E_POINTER;
  BDANODE_DESCRIPTOR descriptors[16] = {};
  ULONG count = 0;
  if (FAILED(topology->GetNodeDescriptors(&count, 16, descriptors))) return E_FAIL;
  // Keeps the loop inside the array.
  if (count > 16) count = 16;
  for (ULONG i = 0; i < count; ++i) {
    if (IsEqualGUID(descriptors[i].guidFunction, nodeFunction)) {
      *nodeType = descriptors[i].ulBdaNodeType;
      return S_OK;
    }
  }
  return E_FAIL;
}
