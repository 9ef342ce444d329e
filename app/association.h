// The file association as freedesktop systems keep it: a desktop entry for
// the player under the user's data home and a default for the SWF types in
// the user's mimeapps.list. Written at exit while the association option is
// on; with the option off, our own defaults are taken out again (what the
// user chose for other programs stays).
#pragma once
#include <QString>
#include <QStringList>

inline constexpr char kDesktopEntryId[] = "pellix-player.desktop";
inline constexpr char kIconName[] = "pellix-player";

// The MIME types the player opens.
QStringList AssociatedMimeTypes();

// The user's data and config homes ($XDG_DATA_HOME, $XDG_CONFIG_HOME, or
// ~/.local/share and ~/.config).
QString XdgDataHome();
QString XdgConfigHome();

// The desktop entry's text for an executable.
QString DesktopEntryText(const QString& executable, const QString& icon);

// mimeapps.list edits on its text: every associated type's default set to
// our entry, or our entry taken out of every associated type's default.
QString SetDefaultsIn(const QString& mimeapps);
QString RemoveDefaultsFrom(const QString& mimeapps);

// The most of mimeapps.list (or of a file we would replace) that is read:
// far beyond what any desktop keeps there.
inline constexpr qint64 kMaxAssociationFileBytes = 1 << 20;

// Reads a regular file of at most limit bytes whole. Missing: true with an
// empty text. Anything else (a FIFO, a device, a directory, a larger file,
// a read error) is refused without waiting on it: false, with the reason.
bool ReadSmallFile(const QString& path, qint64 limit, QByteArray* bytes, QString* reason);

// Writes "MaintainAssoc" and then the association (on) or removes our
// defaults (off). executable is the player's path. The default is set only
// once our desktop entry is written, and a mimeapps.list that cannot be
// read as a small regular file is left alone. False, with the reason in
// failure (when given), when anything could not be done.
bool WriteAssociation(bool maintain, const QString& executable, QString* failure = nullptr);
