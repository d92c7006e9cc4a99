/*
 * Points each replaceable file call at its Win32 function by default.
 */
#include "filters/sink_write.h"

SinkCreateFileFunction g_SinkCreateFile = CreateFileW;
SinkWriteFileFunction g_SinkWriteFile = WriteFile;
SinkMoveFileFunction g_SinkMoveFile = MoveFileExW;
SinkDeleteFileFunction g_SinkDeleteFile = DeleteFileW;
