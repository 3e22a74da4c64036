#include "controls/frmChoosePath.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>

#include "platform/win/modTwips.h"
#include "platform/win/Modal.h"

frmChoosePath::frmChoosePath(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChoosePath"));
    setWindowTitle(QStringLiteral("Select Directory"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(Twips(4680), Twips(2850));

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    // The label is a little wider than designed, so that "Drive:" shows whole in the system font.
    Drive1->setGeometry(TwipsRect(720, 240, 2535, 315));
    Label2 = new QLabel(QStringLiteral("Drive:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(TwipsRect(120, 270, 600, 255));
    Dir1 = new QTreeView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(TwipsRect(120, 840, 3135, 1890));
    // A narrow step per level, so that a deep directory still shows beside its parents in a list
    // that opens at its left edge.
    Dir1->setIndentation(Dir1->fontMetrics().averageCharWidth() * 2);
    Label3 = new QLabel(QStringLiteral("Directory:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(TwipsRect(120, 600, 1575, 255));
    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(TwipsRect(3480, 240, 1095, 375));
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(TwipsRect(3480, 720, 1095, 375));
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QString());
    Dir1->setModel(m_model);
    Dir1->setHeaderHidden(true);
    for (int column = 1; column < m_model->columnCount(); ++column)
        Dir1->hideColumn(column);
    // As wide as its names, so that a deep directory can be scrolled to sideways.
    Dir1->header()->setStretchLastSection(false);
    Dir1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            Drive1->addItem(volume.rootPath());
    }
    Drive1->model()->sort(0);

    // The directory list starts in the process's current directory.
    SetDirectoryPath(QDir::currentPath());
    SetDrive(QDir::currentPath());

    connect(m_model, &QFileSystemModel::directoryLoaded, this, &frmChoosePath::FollowCurrentDirectory);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &frmChoosePath::FollowCurrentDirectory);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &frmChoosePath::FollowCurrentDirectory);
    for (QScrollBar* bar : {Dir1->verticalScrollBar(), Dir1->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { m_shownPath.clear(); });
    connect(Drive1, &QComboBox::activated, this, &frmChoosePath::Drive1_Change);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Command2, &QPushButton::clicked, this, &frmChoosePath::Command2_Click);
}

QString frmChoosePath::DirectoryPath() const
{
    return m_model->filePath(Dir1->currentIndex());
}

bool frmChoosePath::SetDirectoryPath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QModelIndex index = m_model->index(info.absoluteFilePath());
    if (!index.isValid())
        return false;
    Dir1->setCurrentIndex(index);
    m_shownPath = m_model->filePath(index);
    ShowCurrentDirectory();
    Dir1->expand(index);
    return true;
}

void frmChoosePath::ShowCurrentDirectory()
{
    const QModelIndex index = Dir1->currentIndex();
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        Dir1->expand(parent);
    Dir1->scrollTo(index);
    // At the left edge, so that every level above it reads from its start.
    Dir1->horizontalScrollBar()->setValue(0);
}

void frmChoosePath::FollowCurrentDirectory()
{
    // The file system is read in the background, and each directory read or sorted moves the
    // rows below it: the directory set is brought into view again once the model has settled,
    // until the user scrolls or chooses another.
    if (m_showPending || m_shownPath.isEmpty())
        return;
    m_showPending = true;
    QTimer::singleShot(0, this, [this] {
        m_showPending = false;
        if (!m_shownPath.isEmpty() && m_model->filePath(Dir1->currentIndex()) == m_shownPath)
            ShowCurrentDirectory();
    });
}

bool frmChoosePath::SetDrive(const QString& path)
{
    const QStorageInfo volume(path);
    if (!volume.isValid())
        return false;
    const int index = Drive1->findText(volume.rootPath());
    if (index < 0)
        return false;
    Drive1->setCurrentIndex(index);
    return true;
}

void frmChoosePath::SetPath(QString& thePath)
{
    const bool driveShown = SetDrive(thePath);
    const bool dirShown = SetDirectoryPath(thePath);
    if (!driveShown || !dirShown) {
        thePath = DirectoryPath();
        if (!SetDrive(thePath))
            MsgBox(QStringLiteral("Invalid drive"), vbOKOnly | vbExclamation, QStringLiteral("Unexpected error"));
    }
    m_startPath = thePath;
}

QString frmChoosePath::GetPath(const QString& startPath)
{
    if (!startPath.isEmpty()) {
        QString path = startPath;
        SetPath(path);
    }
    // Cancel and the close box both leave the directory unchosen.
    if (Win::RunModal(*this) != QDialog::Accepted)
        return QString();
    const QString chosen = DirectoryPath();
    return chosen == m_startPath ? QString() : chosen;
}

void frmChoosePath::Drive1_Change(int index)
{
    // A drive that is not ready leaves the directory list as it was.
    SetDirectoryPath(Drive1->itemText(index));
}

void frmChoosePath::Command2_Click()
{
    QString start = m_startPath;
    if (!start.isEmpty())
        SetPath(start);
    reject();
}
