// The screen of the event's "wwwlink" module: its link in a web screen across the whole iPad panel area, with
// the ad banner.
#pragma once

#include "Base/UI/HVWebViewController.h"

class HVWebLinkModule2;

class HVWebLinkViewController2 : public HVWebViewController {
public:
    HVWebLinkViewController2();

    std::shared_ptr<HVWebLinkModule2> webLinkModule() const { return webLinkModule_; }

private:
    std::shared_ptr<HVWebLinkModule2> webLinkModule_;
};
