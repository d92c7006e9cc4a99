#include "filters/sink_write.h"

SinkWriteFileFunction g_SinkWriteFile = WriteFile;
SinkMoveFileFunction g_SinkMoveFile = MoveFileExW;
SinkDeleteFileFunction g_SinkDeleteFile = DeleteFileW;
