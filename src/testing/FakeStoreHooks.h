#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "store/StoreHooks.h"

// StoreHooks whose members a test sets one by one; an unset member does what the unwired one
// does. Replaced client references are recorded.
struct FakeStoreHooks : StoreHooks
{
    using Interface = StoreHooks;
    std::function<QString(QString& GroupDescription, const QString& CurrentName)> GetNewGroupFn;
    std::function<QString(const QString& InputDescription, const QString& CurrentValue, const QString& WindowTitle)>
        GetInputFn;
    QList<Outlook::Application*> replacedClients;

    QString GetNewGroup(QString& GroupDescription, const QString& CurrentName) override
    {
        return GetNewGroupFn ? GetNewGroupFn(GroupDescription, CurrentName)
                             : StoreHooks::GetNewGroup(GroupDescription, CurrentName);
    }
    QString GetInput(const QString& InputDescription, const QString& CurrentValue, const QString& WindowTitle) override
    {
        return GetInputFn ? GetInputFn(InputDescription, CurrentValue, WindowTitle)
                          : StoreHooks::GetInput(InputDescription, CurrentValue, WindowTitle);
    }
    void ClientReplaced(Outlook::Application* running) override { replacedClients << running; }
};
