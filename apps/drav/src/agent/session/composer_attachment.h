#pragma once
// What the composer keeps of a prepared attachment, whichever road brought it (the file
// dialog, a drop, the clipboard): the data to send, the preview the transcript shows, and the
// chip's pixels or, for a file, its size.
namespace drav::agent {

struct ComposerAttachment;
struct ImageAttachment;

ComposerAttachment composer_attachment(ImageAttachment a);

}  // namespace drav::agent
