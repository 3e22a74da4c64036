#pragma once
#include <QString>
#include <functional>

// The call the rules database makes into the rule windows above it: the new-group dialog. Those
// windows sit above the store, so it reaches them only through this hook, which the host wires at
// start-up. Unwired, the dialog answers as if cancelled.
namespace StoreServices {

// The new-group dialog (dlgNewGroup's GetNewGroup): returns the name typed (also when empty) and
// writes the description typed back into GroupDescription, or returns "#Ost#Cancel#" when the
// user cancels.
extern std::function<QString(QString& GroupDescription, const QString& CurrentName)> GetNewGroup;

// Puts every hook back to its unwired state.
void Reset();

}  // namespace StoreServices
