#pragma once
// The once-a-day check for a newer program version. The request is a GET of
// "checkupdate.php" on the update service, whose address is a setting with
// no built-in value ("UpdateServiceAddress" under "Software\Vantorel\");
// without one, or with an address that is not https, nothing is sent. The
// reply is read as bytes: everything up to and including the first marker
// (the byte 0xF8, or "ø" in UTF-8) is dropped, and the leading number of the
// rest is the newest version.

#include <functional>
#include <string>

// Days since 30 December 1899, the date-time the settings store.
double DateTimeNow();

// The version a reply announces, rounded to a 32-bit float; 0 when it holds
// no number.
float UpdateReplyVersion(const std::string& reply);

// The request's address for a service address ("https://host/path", with or
// without the final "/"); empty when the address is empty or not https.
std::string UpdateCheckUrl(const std::string& serviceAddress);

// What the check needs of the world; tests replace both.
struct TUpdateCheckServices {
  // Starts a GET whose reply reaches Reply on the GUI thread.
  std::function<void(const std::string& url, std::function<void(const std::string& reply)> reply)> Get;
  std::function<double()> Now;
};
// The services in force (the HTTP worker and the system clock by default).
TUpdateCheckServices& UpdateCheckServices();
void ResetUpdateCheckServices();

// The service address from the settings file; empty when not set.
std::string UpdateServiceAddress();
