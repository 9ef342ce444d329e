// Qt's own texts (the buttons and labels of its standard dialogs) in the
// interface's language, Simplified Chinese, from the translations Qt is
// installed with.
#pragma once

// Installs the translations into the running application once; false when
// they are not installed on this machine (Qt's texts then stay English).
bool WrLoadQtTranslations();
