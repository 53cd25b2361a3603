// What a web view row of an entity screen hands its cell: the identifier its page reports its height under,
// the server's HTML, and the height last reported, kept with the row so that the table knows the row's
// height without loading the page again.
#pragma once

#include <string>

class HVWebTableViewCellContent {
public:
    HVWebTableViewCellContent() = default;
    HVWebTableViewCellContent(std::string id, std::string body) : id_(std::move(id)), body_(std::move(body)) {}

    const std::string& id() const { return id_; }
    void setId(std::string id) { id_ = std::move(id); }
    const std::string& body() const { return body_; }
    void setBody(std::string body) { body_ = std::move(body); }
    // In points; 0 until the page reports one.
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }

private:
    std::string id_;
    std::string body_;
    double height_ = 0;
};
