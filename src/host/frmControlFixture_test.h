// The options window on a running engine, driven as a user drives it: the fixture its tests share.
#pragma once
#include "host/frmControl.h"

#include "store/classRulesDatabase.h"
#include "testing/EngineFixture.h"
#include "testing/UserInput.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

class frmControlFixture : public ::testing::Test
{
protected:
    frmControlFixture() { env.hooks->UpdateOptionalButtonsFn = [this] { ++toolbarUpdates; }; }

    // The window as the engine's start-up makes it (loaded, hidden, unchanged), then opened on
    // its Main page as the options command opens it.
    std::unique_ptr<frmControl> makeForm()
    {
        auto form = std::make_unique<frmControl>();
        EXPECT_FALSE(form->IsChanged());
        open(*form);
        return form;
    }
    static void open(frmControl& form)
    {
        form.ShowOptions(0, true);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    classRulesDatabase& db() { return *env.engine().RulesDatabase(); }
    QString option(const QString& section, const QString& name) { return db().ReadOption(section, name, "(missing)"); }

    // The page that holds the control, brought to the front with a click on its tab as the user
    // does first.
    static void showPageOf(frmControl& form, QWidget* control)
    {
        for (int k = 0; k < frmControl::kPageCount; ++k)
            if (form.picOptions[k]->isAncestorOf(control) && !form.picOptions[k]->isVisible())
                UserInput::ClickTab(form.TabStrip1, k);
    }
    // A click on a control of any page, or on one of the window's buttons.
    static bool press(frmControl& form, QWidget* control)
    {
        showPageOf(form, control);
        return UserInput::Click(control);
    }
    // The user selects the box's text and types over it.
    static bool type(frmControl& form, QWidget* box, const QString& text)
    {
        showPageOf(form, box);
        return UserInput::Type(box, text);
    }

    EngineFixture env;
    int toolbarUpdates = 0;
};
