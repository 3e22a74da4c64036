#pragma once

// The add-in's toolbar and menu in the mail client's main window.
class clsOutlookUI
{
public:
    clsOutlookUI() = default;

    // Builds the toolbar and its menu.
    void CreateUI();

    bool UICreated() const { return m_created; }

private:
    bool m_created = false;
};
