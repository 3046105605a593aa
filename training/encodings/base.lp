% Guess of a conflict-free set over arg/1 and att/2 facts.
% in(X): X is in the set; defeated(X): some member attacks X.
{ in(X) : arg(X) }.
:- in(X), in(Y), att(X,Y).
defeated(X) :- in(Y), att(Y,X).
