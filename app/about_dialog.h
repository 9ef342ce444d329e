// The About box: the product name and version, the maker's notice, and two
// links (the maker's web page and the page of the movie format's player).
#pragma once
#include <QDialog>

inline constexpr char kMakerSite[] = "https://www.tarvune.example/";
inline constexpr char kFlashPlayerSite[] = "https://www.adobe.com/products/flashplayer.html";

class VqAboutDlg : public QDialog {
public:
    explicit VqAboutDlg(QWidget* parent);
};
