/*
 * Pins the exact text of the pieces a multipart/form-data body is joined from, and of the content
 * type that announces their boundary. Whole strings are compared, so a lost CRLF or a changed
 * header order fails.
 */
#include "Platform/Net/Multipart.h"

#include <gtest/gtest.h>

#include <regex>

TEST(Multipart, PartsAreLaidOutLineByLine) {
    // The name is written as given: "%20" is neither decoded nor escaped again.
    EXPECT_EQ(net::multipart::textPart("B", "k%20ey", "v"),
              "--B\r\nContent-Disposition: form-data; name=\"k%20ey\"\r\n\r\nv\r\n");
    // An empty field name leaves out the name attribute altogether. The content starts with a zero
    // byte, hence the explicit length of 2.
    EXPECT_EQ(
        net::multipart::filePart("B", "", "photo.jpg", "application/octet-stream", std::string("\0\1", 2)),
        "--B\r\nContent-Disposition: form-data; filename=\"photo.jpg\"\r\n"
        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
            std::string("\0\1", 2) + "\r\n");
    EXPECT_EQ(net::multipart::filePart("B", "file", "a.png", "image/png", "x"),
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
              "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\nx\r\n");
    EXPECT_EQ(net::multipart::epilogue("B"), "--B--\r\n\r\n");
    EXPECT_EQ(net::multipart::contentType("B"), "multipart/form-data; boundary=\"B\"");
}

TEST(Multipart, BoundariesAreFreshUuids) {
    std::string a = net::multipart::generateBoundary(), b = net::multipart::generateBoundary();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(
        a, std::regex("Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << a;
}
