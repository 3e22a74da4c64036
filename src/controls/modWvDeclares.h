#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>

// Memory and word helpers for passing texts and records to windows. Texts cross as NUL-terminated
// copies in the 8-bit code page (UTF-8 here) in heap blocks that the sender frees after use.

// A new heap block holding the text and a NUL; null for an empty text. Free it with HeapFreePtr.
char* StrToHeapAnsi(const QString& text);
// A new zero-filled heap block of size bytes.
void* HeapAllocZero(size_t size);
// The text at address (empty for null); with freeBlock the block is freed afterwards.
QString StrFromAnsiPtr(char* address, bool freeBlock);
// Frees a heap block; 0 for null, else non-zero.
int32_t HeapFreePtr(void* address);

// Bits 16 to 31 and 0 to 15 of a value, 0 to 65535.
int32_t HiWord(int32_t value);
int32_t LoWord(int32_t value);
// (high & 0xFFFF) << 16 | (low & 0xFFFF), as a signed 32-bit value.
int32_t MakeLong(int32_t low, int32_t high);
// Copies count bytes, overlap-safe: from second to first when direction is not 0, from first to
// second when it is 0.
void CopyMemoryDir(int32_t direction, void* first, void* second, size_t count);
