// A contact described by texts under the person keys (HVContactOpener.h) turned into an address-book record:
// which key fills which value, and which of the name keys decides whether it is a person or an organisation.
#pragma once

#include "Platform/Device/AddressBook.h"

#include <map>
#include <string>

// A key counts when its value is present and not empty. Later rows overwrite earlier ones: FirstName,
// LastName, then Name (else NamePro), Function, Company (else Name), the address, phones, e-mails, web site,
// note; the kind is the one of the last name key given (Name: a person; FirstName, LastName, NamePro: an
// organisation).
device::PersonRecord personReferenceWithDictionary(const std::map<std::string, std::string>& values);
