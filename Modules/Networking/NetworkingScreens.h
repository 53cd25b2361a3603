// The screens of the networking module: the barcode reader ("goToQrcode").
#pragma once

class HVScreenRegistry;

void registerNetworkingScreens(HVScreenRegistry& registry);
