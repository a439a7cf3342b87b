"""A player that steers the zigzo by what the screen shows: it follows the trail to know where the
head is, keeps going while the next two cells are free, and else turns towards the longest free run
that is also safe one step further on (the game may step once more before the key arrives)."""

TRAIL, FREE = "\u25d8", " "  # the head and its trail, a free cell
STEPS = {"Z": (0, -1), "X": (0, 1), "'": (-1, 0), "/": (1, 0)}
REVERSE = {"Z": "X", "X": "Z", "'": "/", "/": "'"}
FIELD_ROWS, FIELD_COLUMNS = range(7, 22), range(2, 40)


def at(rows, row, column):
    return rows[row - 1][column - 1]


def step(cell, key):
    return cell[0] + STEPS[key][0], cell[1] + STEPS[key][1]


def free(rows, cell):
    return cell[0] in FIELD_ROWS and cell[1] in FIELD_COLUMNS and at(rows, *cell) == FREE


def run_length(rows, cell, key):
    length = 0
    while free(rows, cell := step(cell, key)):
        length += 1
    return length


def choose(rows, head, direction):
    """Keeps going while two cells ahead are free, else turns to the longest free run that is also
    safe should the game step once more before the key arrives."""
    if direction and free(rows, step(head, direction)) and free(rows, step(step(head, direction), direction)):
        return direction
    options = []
    for key in STEPS:
        if direction and key in (direction, REVERSE[direction]):
            continue
        length = run_length(rows, head, key)
        if length == 0:
            continue
        late = direction and free(rows, step(head, direction))
        safe_if_late = not late or free(rows, step(step(head, direction), key))
        options.append((safe_if_late, min(length, 6), length, key))
    return max(options)[3] if options else direction


class Steering:
    def __init__(self, head):
        self.head, self.known, self.direction = head, {head}, None

    def next_key(self, rows):
        """The key to send now (None: none), from the screen's rows."""
        moved = True
        while moved:  # along the new trail, in the direction of travel first
            moved = False
            for key in ([self.direction] if self.direction else []) + list(STEPS):
                ahead = step(self.head, key)
                if ahead not in self.known and at(rows, *ahead) == TRAIL:
                    self.head, moved = ahead, True
                    self.known.add(ahead)
                    break
        choice = choose(rows, self.head, self.direction)
        if choice == self.direction:
            return None
        self.direction = choice
        return choice


