#pragma once
#include <cstdint>

#include "platform/win/Win32Gdi.h"

// One image list, made and owned by the wrapper.
class CImageListCtl
{
public:
    CImageListCtl() = default;
    ~CImageListCtl();
    CImageListCtl(const CImageListCtl&) = delete;
    CImageListCtl& operator=(const CImageListCtl&) = delete;

    void EndDrag();
    // Appends a copy of the icon; its index, -1 on failure.
    int32_t AddIcon(Win::HICON icon);
    void RemoveAll();
    // Makes the list once; its handle, 0 when there is one already or it could not be made.
    Win::HIMAGELIST Create(int32_t width, int32_t height, uint32_t flags, int32_t initial, int32_t grow);
    void SetBkColor(Win::COLORREF colour);
    void Destroy();
    Win::HIMAGELIST hImageList() const { return m_list; }

private:
    Win::HIMAGELIST m_list = 0;
    bool m_owned = false;
};
