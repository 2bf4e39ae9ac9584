// Folder listings: the answer for a resolved folder that holds no default
// document and may be listed (GET: head and page; HEAD: the head only).
#pragma once

class CRequestSocket;

void ServeListing(CRequestSocket& connection);
