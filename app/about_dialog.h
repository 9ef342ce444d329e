// The About dialog: the product and its version, the maker's notice, links
// to the maker's and the movie-format vendor's web pages, and OK.
#pragma once
#include <QDialog>

class CVqLabel;

class COrvoAboutDialog : public QDialog {
public:
    explicit COrvoAboutDialog(QWidget* parent);
    CVqLabel* MakerLink() const { return makerLink_; }
    CVqLabel* VendorLink() const { return vendorLink_; }

private:
    CVqLabel* makerLink_;
    CVqLabel* vendorLink_;
};

inline const char kMakerSite[] = "https://www.tarvune.example/";
inline const char kFlashVendorSite[] = "https://www.flash-player.example/";
