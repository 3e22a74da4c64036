#pragma once
#include <QList>

#include "platform/com/ServerRegistration.h"

// The classes the add-in library serves and registers.

// Every class of the library with its ProgID ("Ostrel." + class name); Connect carries the mail
// client's add-in entry (friendly name "Ostrel", description "Ostrel for Outlook 2007", load
// behaviour 3); the public classes clsCorpus and clsSpamFilter follow.
QList<Com::ServerClass> HostServerClasses();

// Puts the factories of those classes into this process's class table (once).
void RegisterHostClasses();
