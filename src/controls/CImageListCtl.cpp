/*
 * A thin wrapper over one image list handle, which Create makes, the other calls act on, and
 * Destroy or the destructor releases.
 */
#include "controls/CImageListCtl.h"

CImageListCtl::~CImageListCtl()
{
    Destroy();
}

void CImageListCtl::EndDrag()
{
    Win::ImageList_EndDrag();
}

int32_t CImageListCtl::AddIcon(Win::HICON icon)
{
    return Win::ImageList_ReplaceIcon(m_list, -1, icon);
}

void CImageListCtl::RemoveAll()
{
    Win::ImageList_Remove(m_list, -1);
}

Win::HIMAGELIST CImageListCtl::Create(int32_t width, int32_t height, uint32_t flags, int32_t initial, int32_t grow)
{
    // A second Create gives 0 and keeps the existing list; Destroy must come first, since it
    // resets the handle.
    if (m_list != 0)
        return 0;
    m_list = Win::ImageList_Create(width, height, flags, initial, grow);
    m_owned = true;
    return m_list;
}

void CImageListCtl::SetBkColor(Win::COLORREF colour)
{
    Win::ImageList_SetBkColor(m_list, colour);
}

void CImageListCtl::Destroy()
{
    if (!m_owned || m_list == 0)
        return;
    Win::ImageList_Destroy(m_list);
    m_list = 0;
    m_owned = false;
}
