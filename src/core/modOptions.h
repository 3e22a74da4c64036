#pragma once
#include <QLatin1String>
#include <QString>
#include <cstdint>
#include <optional>
#include <type_traits>

// The options kept in the Options table of the rules database, each named once: its section, its
// name and what a read gives while nothing is stored. Every reader and writer goes through these
// (ReadOption / SaveOption below), so a default is written in one place. The table sits in core,
// below the store, because the core's window helpers read the view font too. Stored spellings are
// the store's: booleans "true" or "false", numbers as QString::number writes them.
//
// Options whose section is chosen at run time (a window's placement under "View-<form>", a folder
// list's "State" under the section its owner names) are not listed here.

struct BoolOption
{
    QLatin1String section;
    QLatin1String name;
    bool defaultValue;
};

struct TextOption
{
    QLatin1String section;
    QLatin1String name;
    QLatin1String defaultValue;
};

// A number stored as text. A read gives the default while nothing is stored, and nothing when the
// stored text is no Number (the caller then decides what stands).
template <typename Number>
struct NumberOption
{
    QLatin1String section;
    QLatin1String name;
    Number defaultValue;
};

// The stored text, blanks around it ignored, as a Number; nothing when it is none.
template <typename Number>
std::optional<Number> OptionNumber(const QString& text)
{
    bool ok = false;
    Number value{};
    if constexpr (std::is_same_v<Number, int16_t>)
        value = text.trimmed().toShort(&ok);
    else if constexpr (std::is_same_v<Number, int>)
        value = text.trimmed().toInt(&ok);
    else {
        static_assert(std::is_same_v<Number, double>, "a number option holds an int16_t, an int or a double");
        value = text.trimmed().toDouble(&ok);
    }
    return ok ? std::optional<Number>(value) : std::nullopt;
}

// An option read from or written to an options store: the rules database, or CoreHooks for the
// code below it. Both offer ReadOption / ReadBooleanOption / SaveOption / SaveOptionBoolean by
// section and name; these give them the option's own section, name and default.
template <class Store>
bool ReadOption(Store& store, const BoolOption& option)
{
    return store.ReadBooleanOption(option.section, option.name, option.defaultValue);
}

template <class Store>
QString ReadOption(Store& store, const TextOption& option)
{
    return store.ReadOption(option.section, option.name, option.defaultValue);
}

template <class Store, typename Number>
std::optional<Number> ReadOption(Store& store, const NumberOption<Number>& option)
{
    return OptionNumber<Number>(store.ReadOption(option.section, option.name, QString::number(option.defaultValue)));
}

// No store (no rules database yet) reads as the option's default.
template <class Store>
bool ReadOption(Store* store, const BoolOption& option)
{
    return store ? ReadOption(*store, option) : option.defaultValue;
}

template <class Store>
QString ReadOption(Store* store, const TextOption& option)
{
    return store ? ReadOption(*store, option) : QString(option.defaultValue);
}

template <class Store>
void SaveOption(Store& store, const BoolOption& option, bool value)
{
    store.SaveOptionBoolean(option.section, option.name, value);
}

template <class Store>
void SaveOption(Store& store, const TextOption& option, const QString& value)
{
    store.SaveOption(option.section, option.name, value);
}

template <class Store, typename Number>
void SaveOption(Store& store, const NumberOption<Number>& option, Number value)
{
    store.SaveOption(option.section, option.name, QString::number(value));
}

// ---- Rules Engine ----
inline constexpr BoolOption kOptionEngineEnabled{QLatin1String("Rules Engine"), QLatin1String("Enabled"), true};
inline constexpr BoolOption kOptionEngineCheckJunk{QLatin1String("Rules Engine"), QLatin1String("Check Junk"), false};
// Minutes a new mail waits before the rules see it.
inline constexpr NumberOption<int16_t> kOptionEngineProcessDelay{QLatin1String("Rules Engine"),
                                                                 QLatin1String("Process Delay"), 0};
inline constexpr BoolOption kOptionEngineBackgroundCheck{QLatin1String("Rules Engine"),
                                                         QLatin1String("Enable background check"), false};

// ---- Filters ----
inline constexpr BoolOption kOptionFiltersJunkList{QLatin1String("Filters"), QLatin1String("Junk List"), true};
inline constexpr BoolOption kOptionFiltersJunkHeuristics{QLatin1String("Filters"), QLatin1String("Junk Heuristics"), true};

// ---- Antispam ----
inline constexpr BoolOption kOptionAntispamUseJunkSuspects{QLatin1String("Antispam"), QLatin1String("Use Junk Suspects"),
                                                           false};
inline constexpr NumberOption<double> kOptionAntispamMinimumSpamScore{QLatin1String("Antispam"),
                                                                      QLatin1String("Minimum Spam Score"), 0.8};
inline constexpr NumberOption<double> kOptionAntispamMaximumHamScore{QLatin1String("Antispam"),
                                                                     QLatin1String("Maximum Ham Score"), 0.2};
inline constexpr BoolOption kOptionAntispamBalanceDatabase{QLatin1String("Antispam"), QLatin1String("Balance Database"),
                                                           false};
inline constexpr BoolOption kOptionAntispamSpamLinksDefiniteSpam{QLatin1String("Antispam"),
                                                                 QLatin1String("Spam Links Definite Spam"), false};
inline constexpr BoolOption kOptionAntispamUseExistingSpamHeaders{QLatin1String("Antispam"),
                                                                  QLatin1String("Use Existing Spam Headers"), false};
inline constexpr TextOption kOptionAntispamUriBlocklistZone{QLatin1String("Antispam"), QLatin1String("UriBlocklistZone"),
                                                            QLatin1String(".multi.surbl.org")};
inline constexpr TextOption kOptionAntispamIpBlocklistZone{QLatin1String("Antispam"), QLatin1String("IpBlocklistZone"),
                                                           QLatin1String("zen.spamhaus.org")};
// Empty: no link domain is skipped.
inline constexpr TextOption kOptionAntispamSkippedLinkDomain{QLatin1String("Antispam"), QLatin1String("SkippedLinkDomain"),
                                                             QLatin1String("")};

// ---- Folder Cache ----
inline constexpr BoolOption kOptionFolderCacheAssumeValid{QLatin1String("Folder Cache"), QLatin1String("Assume Valid"),
                                                          false};
inline constexpr BoolOption kOptionFolderCacheRebuildOnNotFound{QLatin1String("Folder Cache"),
                                                                QLatin1String("Rebuild on not found"), false};

// ---- Exchange ----
inline constexpr BoolOption kOptionExchangeEnablePublicFolderCache{QLatin1String("Exchange"),
                                                                   QLatin1String("Enable Public Folder Cache"), false};
inline constexpr BoolOption kOptionExchangeDisableAdditionalMailboxCache{
    QLatin1String("Exchange"), QLatin1String("Disable Additional Mailbox Cache"), false};

// ---- Quick File (filing suggestions and the quick rule) ----
inline constexpr BoolOption kOptionQuickFileCheckEmailAddress{QLatin1String("Quick File"),
                                                              QLatin1String("Check Email Address"), true};
inline constexpr BoolOption kOptionQuickFileCheckEmailSubject{QLatin1String("Quick File"),
                                                              QLatin1String("Check Email Subject"), true};
inline constexpr BoolOption kOptionQuickFileCheckEmailBody{QLatin1String("Quick File"), QLatin1String("Check Email Body"),
                                                           false};
inline constexpr BoolOption kOptionQuickFileWholeWordMatching{QLatin1String("Quick File"),
                                                              QLatin1String("Whole Word Matching"), true};
inline constexpr BoolOption kOptionQuickFileAnalyseAllFolders{QLatin1String("Quick File"),
                                                              QLatin1String("Analyse All Folders"), false};
inline constexpr BoolOption kOptionQuickFileCreateCopyRule{QLatin1String("Quick File"), QLatin1String("Create Copy Rule"),
                                                           false};
inline constexpr BoolOption kOptionQuickFileOnlyAdviseUnfiled{QLatin1String("Quick File"),
                                                              QLatin1String("Only Advise Unfiled"), true};

// ---- Toolbar ----
// The "Manage Rules" button shows while the option is missing, on the toolbar and on the options page.
inline constexpr BoolOption kOptionToolbarShowManageRules{QLatin1String("Toolbar"), QLatin1String("Show Manage Rules"),
                                                          true};
inline constexpr BoolOption kOptionToolbarShowManageGroups{QLatin1String("Toolbar"), QLatin1String("Show Manage Groups"),
                                                           false};
inline constexpr BoolOption kOptionToolbarShowIsItemSpam{QLatin1String("Toolbar"), QLatin1String("Show Is Item Spam"),
                                                         false};
inline constexpr BoolOption kOptionToolbarShowProcessItem{QLatin1String("Toolbar"), QLatin1String("Show Process Item"),
                                                          false};
inline constexpr BoolOption kOptionToolbarShowRenameAttachments{QLatin1String("Toolbar"),
                                                                QLatin1String("Show Rename Attachments"), false};
inline constexpr BoolOption kOptionToolbarShowQuickFileButtons{QLatin1String("Toolbar"),
                                                               QLatin1String("Show Quick File Buttons"), true};
inline constexpr BoolOption kOptionToolbarProcessItemIncludesDisabled{QLatin1String("Toolbar"),
                                                                      QLatin1String("Process Item Includes Disabled"), false};
// The go-to-folder box's history, one entry per line.
inline constexpr TextOption kOptionToolbarFindFolders{QLatin1String("Toolbar"), QLatin1String("FindFolders"),
                                                      QLatin1String("")};

// ---- View (the font of the rules windows' lists) ----
inline constexpr TextOption kOptionViewFontName{QLatin1String("View"), QLatin1String("Font Name"),
                                                QLatin1String("MS Sans Serif")};
// Kept as text: the options page stores what its size box holds.
inline constexpr TextOption kOptionViewFontSize{QLatin1String("View"), QLatin1String("Font Size"), QLatin1String("8")};
inline constexpr BoolOption kOptionViewFontBold{QLatin1String("View"), QLatin1String("Font Bold"), false};
inline constexpr BoolOption kOptionViewFontItalic{QLatin1String("View"), QLatin1String("Font Italic"), false};

// ---- Rules archives ----
inline constexpr TextOption kOptionExportLastPath{QLatin1String("Export"), QLatin1String("Last Path"),
                                                  QLatin1String("rules.zip")};
inline constexpr TextOption kOptionImportLastPath{QLatin1String("Import"), QLatin1String("Last Path"),
                                                  QLatin1String("rules.zip")};

// ---- Options window ----
// The registry settings of an Apply whose options are committed and that are not yet written
// (JSON: [{"section", "name", "value"}]); empty once they are.
inline constexpr TextOption kOptionApplyRegistryPending{QLatin1String("Options Window"), QLatin1String("Registry Pending"),
                                                        QLatin1String("")};

// ---- Run Rules window ----
inline constexpr BoolOption kOptionRunRulesCheckIncoming{QLatin1String("Run Rules"), QLatin1String("Check Incoming"), true};
inline constexpr BoolOption kOptionRunRulesCheckForJunk{QLatin1String("Run Rules"), QLatin1String("Check for Junk"), true};
inline constexpr BoolOption kOptionRunRulesCheckOutgoing{QLatin1String("Run Rules"), QLatin1String("Check Outgoing"), true};
inline constexpr BoolOption kOptionRunRulesReapplyRules{QLatin1String("Run Rules"), QLatin1String("Reapply Rules"), false};

// ---- Find Folder window ----
inline constexpr BoolOption kOptionFindFolderUseAllMailboxes{QLatin1String("Find Folder"),
                                                             QLatin1String("Use all mailboxes"), false};

// ---- Automatic replies ----
// The days within which one sender hears from one template only once.
inline constexpr NumberOption<int> kOptionAutoreplyReplyIntervalDays{QLatin1String("Autoreply"),
                                                                     QLatin1String("Reply Interval Days"), 7};
