/*
 * Makes the options form on first use and passes the engine's calls on to it, through form() where
 * the pages are needed and through window() where they are not.
 */
#include "host/OptionsWindow.h"

#include "host/frmControl.h"
#include "platform/err/Err.h"
#include "platform/win/Modal.h"

#include <QLineEdit>

OptionsWindow::OptionsWindow() = default;

OptionsWindow::~OptionsWindow() = default;

frmControl& OptionsWindow::window()
{
    if (!m_form) {
        m_form = std::make_unique<frmControl>(nullptr, false);
        // Hands over the engine that SetOstrel stored while there was no form yet.
        m_form->setOstrel(m_engine);
    }
    return *m_form;
}

frmControl& OptionsWindow::form()
{
    frmControl& made = window();
    made.BuildPages();
    return made;
}

void OptionsWindow::SetOstrel(classOstrel* ost)
{
    m_engine = ost;
    if (m_form)
        m_form->setOstrel(ost);
}

// Even this question makes the form, though not its pages.
bool OptionsWindow::Visible() { return window().isVisible(); }

void OptionsWindow::Hide() { window().hide(); }

void OptionsWindow::ReadOptions() { form().ReadOptions(); }

void OptionsWindow::ShowOptions(int32_t lIndex, bool bUpdateTabStrip) { form().ShowOptions(lIndex, bUpdateTabStrip); }

void OptionsWindow::SetRulesLocation(const QString& text) { form().txtRulesLocation->setText(text); }

void OptionsWindow::ShowModal()
{
    Err::Attempt guard;
    // Cancel, Close and the close box hide the window, which ends the modal run.
    Win::RunModal(form());
}
