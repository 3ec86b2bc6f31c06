# Typed into an interpreter's prompt with the line upload and nothing set:
#   mirravane --pip Line --line 'exec:python3 -i' send examples/blocks.py
# Each block ends with an empty line, as an interactive prompt needs before the next statement.
def area(w, h):
    if w < 0:
        return 0
    return w * h

sizes = {
    'small': (1, 2),
    'large': (30, 40),
}
for name in sizes:
    print(name, area(*sizes[name]))

print('done')
