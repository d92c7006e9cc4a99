#pragma once

#include <windows.h>
#include <bdaiface.h>

// The node type of a tuner's control node with the given function (KSNODE_BDA_RF_TUNER, ...):
// E_POINTER for a null argument, E_FAIL when the node descriptors cannot be read or none
// matches, S_OK with the type otherwise.
HRESULT FindBdaNodeType(ULONG* nodeType, IBDA_Topology* topology, REFGUID nodeFunction);
