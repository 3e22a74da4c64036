/*
 * Moves texts into and out of heap blocks and takes 32-bit values apart and together by halves.
 * Blocks are made with malloc or calloc and given back through HeapFreePtr, which calls free, so
 * the three must stay on one allocator.
 */
#include "controls/modWvDeclares.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>

char* StrToHeapAnsi(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    const QByteArray bytes = text.toLocal8Bit();
    auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(bytes.size()) + 1));
    if (!block)
        return nullptr;
    // QByteArray keeps a NUL behind its data, so the extra byte copied is the terminator.
    std::memcpy(block, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return block;
}

void* HeapAllocZero(size_t size)
{
    // Zero becomes one byte, so null can only mean that no memory was left.
    return std::calloc(size == 0 ? 1 : size, 1);
}

QString StrFromAnsiPtr(char* address, bool freeBlock)
{
    if (!address)
        return {};
    const QString text = QString::fromLocal8Bit(address);
    if (freeBlock)
        HeapFreePtr(address);
    return text;
}

int32_t HeapFreePtr(void* address)
{
    if (!address)
        return 0;
    std::free(address);
    return 1;
}

int32_t HiWord(int32_t value)
{
    // -65536 is 0xFFFF0000, so this gives 65535.
    return static_cast<int32_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFF);
}

int32_t LoWord(int32_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

int32_t MakeLong(int32_t low, int32_t high)
{
    return static_cast<int32_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) | static_cast<uint32_t>(low & 0xFFFF));
}

void CopyMemoryDir(int32_t direction, void* first, void* second, size_t count)
{
    if (!first || !second || count == 0)
        return;
    if (direction != 0)
        std::memmove(first, second, count);
    else
        std::memmove(second, first, count);
}
