/*
 * Finds Outlook's icon library and loads its small icons into an image list held by one shared
 * object. OfferOutlookIcons only sets a flag; the first call of OutlookIcons() after it builds the
 * object, whose constructor does the registry lookup, the folder search and the loading. The icon
 * handles stay with the object until ReleaseOutlookIcons or program end destroys it.
 */
#include "controls/clsOutlookIcons.h"

#include <QDir>
#include <QFileInfo>

#include "core/ErrorTrap.h"
#include "platform/err/Err.h"
#include "platform/registry/Registry.h"

std::unique_ptr<clsOutlookIcons> gOutlookIcons;

namespace {

bool gOutlookIconsOffered = false;

// The default value of HKEY_LOCAL_MACHINE\subKey, read as the size first, then the text; false
// when the key cannot be opened.
bool ReadDefaultValue(const QString& subKey, QString& value)
{
    using namespace Registry;
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey, READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key) !=
        ERROR_SUCCESS)
        return false;
    uint32_t size = 0;
    uint32_t type = 0;
    // With no buffer given, this call only fills in size. If it leaves size at 0, the second read
    // is skipped and value stays as it was, yet the function returns true because the key did
    // open.
    RegQueryValueEx(key, QString(), &type, nullptr, &size);
    QByteArray buffer(static_cast<qsizetype>(size), '\0');
    if (size > 0 &&
        RegQueryValueEx(key, QString(), &type, reinterpret_cast<uint8_t*>(buffer.data()), &size) == ERROR_SUCCESS)
        value = DecodeText(buffer);  // the text without its terminating NUL
    RegCloseKey(key);
    return true;
}

}  // namespace

void OfferOutlookIcons() { gOutlookIconsOffered = true; }

// Clears the offer as well, so a later OutlookIcons() does not build the object again until icons
// are offered anew.
void ReleaseOutlookIcons()
{
    gOutlookIcons.reset();
    gOutlookIconsOffered = false;
}

// Returns null as long as nothing was offered, so callers must check. The pointer is owned by
// gOutlookIcons and ends with ReleaseOutlookIcons.
clsOutlookIcons* OutlookIcons()
{
    if (!gOutlookIcons && gOutlookIconsOffered)
        gOutlookIcons = std::make_unique<clsOutlookIcons>();
    return gOutlookIcons.get();
}

QString clsOutlookIcons::DefaultInstallFolder()
{
    return QStringLiteral("/opt/mailhost");
}

clsOutlookIcons::clsOutlookIcons()
{
    Err::Attempt attempt;
    LogLine(QStringLiteral("OutlookIcons->Initialize: trying to determine Outlook path"), 4);
    QString folder = OutlookPath();
    if (!LogPendingError(QStringLiteral("OutlookIcons->Initialize")))
        LogLine(QStringLiteral("OutlookIcons->Initialize: Outlook path=") + folder, 4);
    // No registered path was found, so the search starts from the default folder.
    if (folder.isEmpty())
        folder = DefaultInstallFolder();
    const QString file = FindFile(QString::fromLatin1(kIconLibrary), folder);
    Err::Clear();
    LogLine(QStringLiteral("OutlookIcons->Initialize: Outlook icons=") + file, 4);
    m_imageList.Create(16, 16, Win::ILC_COLOR32, 0, -1);
    m_imageList.SetBkColor(Win::RGB(255, 255, 255));
    // Without a library the image list exists but stays empty.
    if (!file.isEmpty())
        LoadIcons(file, m_imageList);
    Err::Clear();
}

clsOutlookIcons::~clsOutlookIcons()
{
    Err::Attempt attempt;
    m_imageList.RemoveAll();
    // Slot 0 is unused, so handles run from 1 to m_iconCount. The size check covers lists that
    // were never filled.
    for (int32_t i = 1; i <= m_iconCount && i < m_large.size(); ++i) {
        Win::DestroyIcon(m_large.at(i));
        Win::DestroyIcon(m_small.at(i));
    }
    m_imageList.Destroy();
}

QString clsOutlookIcons::OutlookPath()
{
    const QString source = QStringLiteral("OutlookIcons->OutlookPath");
    QString classID;
    const bool classOpened = ReadDefaultValue(QStringLiteral("Software\\Classes\\outlook.application\\CLSID"), classID);
    LogPendingError(source);
    QString program;
    // Runs even if the class key was missing; the result is then dropped by the test below.
    const bool serverOpened =
        ReadDefaultValue(QStringLiteral("Software\\Classes\\CLSID\\") + classID + QStringLiteral("\\LocalServer32"),
                         program);
    LogPendingError(source);
    if (!classOpened || !serverOpened)
        return {};
    // The folder is everything before the last separator, unless that stands first; this system
    // writes its paths with "/", the registration may hold either.
    const qsizetype cut = qMax(program.lastIndexOf(u'\\'), program.lastIndexOf(u'/'));
    // "/opt/app/run" gives "/opt/app". With the separator at 0, or none at all (-1), the text is
    // returned whole.
    return cut > 0 ? program.left(cut) : program;
}

// Searches depth first, and a file directly in the folder wins over one further down. Symbolic
// links to folders are skipped, which keeps the recursion from running in circles. Subfolders come
// unsorted, so which of several deeper copies is found is not fixed.
QString clsOutlookIcons::FindFile(const QString& fileName, const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QString candidate = folder + u'/' + fileName;
    if (QFileInfo(candidate).isFile())
        return candidate;
    const QDir dir(folder);
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden,
                                                 QDir::Unsorted);
    for (const QString& sub : subfolders) {
        const QString found = FindFile(fileName, dir.filePath(sub));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

void clsOutlookIcons::LoadIcons(const QString& file, CImageListCtl& list)
{
    // Index -1 with no arrays asks only for the number of icons.
    const int32_t count = Win::ExtractIconEx(file, -1, nullptr, nullptr, 0);
    m_iconCount = count;
    m_large = QList<Win::HICON>(count + 1, 0);
    m_small = QList<Win::HICON>(count + 1, 0);
    if (count <= 0)
        return;
    // The + 1 leaves slot 0 empty, so 3 icons land in slots 1 to 3 of lists of 4.
    Win::ExtractIconEx(file, 0, m_large.data() + 1, m_small.data() + 1, static_cast<uint32_t>(count));
    for (int32_t i = 1; i <= count; ++i)
        list.AddIcon(m_small.at(i));
}
