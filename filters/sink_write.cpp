#include "filters/sink_write.h"

SinkWriteFileFunction g_SinkWriteFile = WriteFile;
