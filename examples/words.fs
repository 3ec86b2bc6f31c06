\ Typed into Gforth with the line upload and nothing set:
\   mirravane --pip Line --line exec:gforth send examples/words.fs
: sq ( n -- n*n ) dup * ;
: cube ( n -- n^3 )
  dup sq * ;
3 cube .
