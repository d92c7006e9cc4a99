/*
 * Counts with interlocked operations, because objects are created and destroyed on different
 * threads.
 */
#include "dshow/base_object.h"

volatile LONG CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(LPCTSTR name) : m_pName(name) { InterlockedIncrement(&m_cObjects); }

CBaseObject::~CBaseObject() { InterlockedDecrement(&m_cObjects); }
