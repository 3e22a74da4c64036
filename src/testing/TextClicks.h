#pragma once
#include "testing/UserInput.h"

// Clicks on the text of a text box and on the rows of a tree or list, as a user makes them: the
// shared input helpers, which check first that a user could make the click.
using UserInput::ClickItem;
using UserInput::ClickText;
using UserInput::ClickTextRange;
