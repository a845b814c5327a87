#pragma once

#include <string>

class PortDialogs;

// The password gate in front of the port commands.
extern bool AccessGranted;
// The accepted password, kept as a salted hash ("sha256$<salt hex>$<digest hex>"), never in
// the clear. Default: the hash of the factory password.
extern std::string AccessPassword;

// Asks for the password through the given dialogs unless it was given already.
bool CheckAccess(PortDialogs& dialogs);
// Shows the password dialog; true when the text confirmed with OK matches the stored hash.
bool AskPassword(PortDialogs& dialogs, const std::string& prompt, const std::string& expectedHash);
// Makes a stored form for a password, with a fresh salt.
std::string HashPassword(const std::string& password);
