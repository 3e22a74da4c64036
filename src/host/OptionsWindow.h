#pragma once
#include <memory>

#include "engine/EngineHooks.h"

class frmControl;

// The options window as the engine sees it. The window is made, with its timers, the first time
// the engine uses it, after the engine has been handed to it; its pages are built and loaded
// only when something shows or reads them.
class OptionsWindow : public IOptionsWindow
{
public:
    OptionsWindow();
    ~OptionsWindow() override;

    void SetOstrel(classOstrel* ost) override;
    bool Visible() override;
    void Hide() override;
    void ReadOptions() override;
    void ShowOptions(int32_t lIndex, bool bUpdateTabStrip) override;
    void SetRulesLocation(const QString& text) override;
    void ShowModal() override;

    // The window with its pages, loading what is not loaded yet.
    frmControl& form();
    bool IsLoaded() const { return m_form != nullptr; }

private:
    // The window, its pages built or not.
    frmControl& window();

    classOstrel* m_engine = nullptr;
    std::unique_ptr<frmControl> m_form;
};
