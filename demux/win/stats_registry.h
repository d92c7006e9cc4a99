// Whether the "Stats" value of the demultiplexer's stream-type key asks for statistics.
#pragma once

// subKey: "SOFTWARE\Quillon\MPEG2Demultiplexer\Transport" or "...\Program".
bool IsStatsEnabled(const wchar_t* subKey);
