// A file of Base/Network for the layer check's tests: one include runs up a layer, the others are allowed.
#pragma once

#include "Base/Model/HVEntity.h"
#include "Base/Network/HVRequest.h"
#include "Base/UI/HVTableViewCell.h"
#include "HVConnection.h"
#include "Platform/Foundation/Value.h"
#include <string>
