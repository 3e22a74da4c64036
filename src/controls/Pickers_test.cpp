// The text input dialog and the directory picker.
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include "controls/dlgGetInput.h"
#include "controls/frmChoosePath.h"
#include "core/modRuleRecords.h"
#include "testing/DialogAnswerer.h"
#include "testing/QtPrinters.h"
#include "testing/Screenshot.h"
#include "testing/TempHome.h"

namespace {

TEST(dlgGetInputTest, ReturnsTheTextOrTheCancelSentinel)
{
    DialogAnswerer boxes;
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        EXPECT_EQ(d.windowTitle(), "Folder name");  // no title: the prompt
        EXPECT_EQ(d.frameInput->title(), "Folder name");
        EXPECT_EQ(d.txtInput->text(), "New Folder");
        EXPECT_EQ(d.txtInput->selectedText(), "New Folder");
        EXPECT_FALSE(SaveScreenshot(&d, "dlgGetInput").isEmpty());
        d.txtInput->setText("Projects");
        d.OKButton->click();
    });
    boxes.dialog<dlgGetInput>([](dlgGetInput& d) {
        EXPECT_EQ(d.windowTitle(), "Find");
        d.txtInput->setText("typed, then cancelled");
        d.CancelButton->click();
    });
    dlgGetInput first;
    EXPECT_EQ(first.GetInput("Folder name", "New Folder"), "Projects");
    dlgGetInput second;
    EXPECT_EQ(second.GetInput("Text to find:", {}, "Find"), kCancelValue);
}

TEST(frmChoosePathTest, ReturnsOnlyAChangedDirectory)
{
    TempHome home;
    const QString start = home.path("start");
    const QString other = home.path("start/other");
    QDir().mkpath(other);

    struct Case
    {
        const char* name;
        QString startPath;
        std::function<void(frmChoosePath&)> act;
        QString expected;
    };
    const Case cases[] = {
        {"ok unchanged", start, [](frmChoosePath& f) { f.Command1->click(); }, QString()},
        {"ok changed", start,
         [&](frmChoosePath& f) {
             EXPECT_TRUE(f.SetDirectoryPath(other));
             f.Command1->click();
         },
         other},
        {"cancel changed", start,
         [&](frmChoosePath& f) {
             f.SetDirectoryPath(other);
             f.Command2->click();
             EXPECT_EQ(f.DirectoryPath(), start);  // back on the start path
         },
         QString()},
        {"missing start", home.path("missing"), [](frmChoosePath& f) { f.Command1->click(); }, QString()},
    };
    for (const Case& c : cases) {
        DialogAnswerer boxes;
        boxes.dialog<frmChoosePath>([&](frmChoosePath& f) {
            if (QString(c.name) == "ok unchanged")
                SaveScreenshot(&f, "frmChoosePath");
            c.act(f);
        });
        frmChoosePath picker;
        EXPECT_EQ(picker.GetPath(c.startPath), c.expected) << c.name;
    }
}

}  // namespace
