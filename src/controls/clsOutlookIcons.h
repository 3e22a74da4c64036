#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

#include "controls/CImageListCtl.h"
#include "platform/win/Win32Gdi.h"

// The mail client's own small folder pictures: found in the client's icon library beside its
// program, every icon extracted, the small ones put in file order into one image list. A folder's
// icon number (the folder cache's Icon column) is a position in that list. Everything happens when
// the object is made; no failure leaves it: a missing library leaves the list empty.
class clsOutlookIcons
{
public:
    // The icon library's file name, searched for below the client's folder.
    static constexpr const char* kIconLibrary = "OUTLLIBR.dll";

    clsOutlookIcons();
    ~clsOutlookIcons();
    clsOutlookIcons(const clsOutlookIcons&) = delete;
    clsOutlookIcons& operator=(const clsOutlookIcons&) = delete;

    // 16 x 16 pictures, position k showing the library's icon k.
    CImageListCtl& ImageList() { return m_imageList; }
    // Copies of the icon handles: entry 0 empty, entry i the icon of file position i - 1.
    QList<Win::HICON> SmallIconArray() const { return m_small; }
    QList<Win::HICON> LargeIconArray() const { return m_large; }
    int32_t IconCount() const { return m_iconCount; }

    // The folder of the client's program, read from its class registration; "" when missing.
    static QString OutlookPath();
    // The first file of that name in folder or below it, depth first, the folder itself before its
    // subfolders; links to folders are not followed. "" when there is none.
    static QString FindFile(const QString& fileName, const QString& folder);
    // Where the search starts when the client's registration cannot be read: the client's
    // default installation folder.
    static QString DefaultInstallFolder();

private:
    void LoadIcons(const QString& file, CImageListCtl& list);

    CImageListCtl m_imageList;
    int32_t m_iconCount = 0;
    QList<Win::HICON> m_large;
    QList<Win::HICON> m_small;
};

// The program-wide folder icons, null until made. The add-in host offers them once the client has
// started; they are made the first time a folder tree asks for them, so that a run that shows no
// window never reads the library, and kept until the host releases them.
extern std::unique_ptr<clsOutlookIcons> gOutlookIcons;
void OfferOutlookIcons();
void ReleaseOutlookIcons();
// The icons, made on the first call once offered; null before they are offered.
clsOutlookIcons* OutlookIcons();
