"""What the results list must hold after what the user did, and the check of a copy of it.

File lines come in drop order; a file changed after its drop may give a line with any digest, or
none. Text lines come in the order their workers finish, each with the digest of its own text;
a worker takes its text when it runs, so a line may carry a text typed after its press."""
import hashlib
import re

RESULT = re.compile(r"[0-9A-F]{32}   ")


class Mismatch(Exception):
    pass


class FileLine:
    def __init__(self, entry):
        self.entry = entry
        self.changed = False

    @property
    def display(self):
        return self.entry.display


class Expected:
    def __init__(self, charset):
        self.charset = charset
        self.files = []      # FileLine, in drop order
        self.texts = []      # every text the field held, in order
        self.presses = []    # index into texts of the field's text at each press

    def dropped(self, entries):
        for entry in entries:
            if entry.digest is not None:
                self.files.append(FileLine(entry))

    def changed(self, entry):
        for line in self.files:
            if line.entry is entry:
                line.changed = True

    def text_set(self, text):
        self.texts.append(text)

    def pressed(self):
        self.presses.append(len(self.texts) - 1)

    def digest_of_text(self, text):
        return hashlib.md5(text.encode(self.charset)).hexdigest().upper()

    def check(self, copied):
        """Checks a copy of the whole list. Returns (lines, complete): complete once every line
        that must come has come. Raises Mismatch on a line that must not be there."""
        if copied and not copied.endswith("\n"):
            copied += "\n"
        pos, next_file, lines = 0, 0, 0
        waiting = list(self.presses)  # presses whose line has not been seen
        while pos < len(copied):
            if not RESULT.match(copied, pos):
                raise Mismatch("line %d is no result line: %r" % (lines + 1, copied[pos:pos + 120]))
            digest, subject = copied[pos:pos + 32], pos + 35
            lines += 1
            found = self._match_file(copied, subject, digest, next_file)
            if found is not None:
                next_file = found + 1
                pos = subject + len(self.files[found].display) + 1
                continue
            length = self._match_text(copied, subject, digest, waiting)
            if length is None:
                raise Mismatch(self._explain(copied, pos, digest, next_file, lines))
            pos = subject + length + 1
        missing = [line for line in self.files[next_file:] if not line.changed]
        return lines, not missing and not waiting

    def _match_file(self, copied, subject, digest, start):
        """The index of the file line this is: the next one due, or one after changed ones."""
        for index in range(start, len(self.files)):
            line = self.files[index]
            if copied.startswith(line.display + "\n", subject) and (
                    line.changed or line.entry.digest == digest):
                return index
            if not line.changed:
                return None
        return None

    def _match_text(self, copied, subject, digest, waiting):
        """The length of the text of this line, once it is matched to a press."""
        end = copied.find("\n", subject)
        text = copied[subject:end]
        if self.digest_of_text(text) != digest:
            return None
        # The press whose text it is; else the latest press made before the field held it.
        for index, pressed in enumerate(waiting):
            if self.texts[pressed] == text:
                del waiting[index]
                return len(text)
        held = [i for i, t in enumerate(self.texts) if t == text]
        earlier = [i for i, pressed in enumerate(waiting) if held and pressed <= held[-1]]
        if not earlier:
            return None
        del waiting[earlier[-1]]
        return len(text)

    def _explain(self, copied, pos, digest, next_file, lines):
        end = copied.find("\n", pos)
        due = [line for line in self.files[next_file:next_file + 3]]
        return "line %d is unexpected: %r; next file lines due: %s" % (
            lines, copied[pos:end if end >= 0 else pos + 200][:300],
            ", ".join("%r %s%s" % (l.display[-80:], l.entry.digest, " (changed)" if l.changed else "")
                      for l in due) or "none")
