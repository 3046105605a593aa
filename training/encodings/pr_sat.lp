% Preferred extensions by saturation (disjunctive): the guess in/1 is an
% admissible set S, and the check shows that no admissible T strictly above
% S exists. tin/tout guess T over the arguments outside S; every way for T to
% fail derives spoil, and spoil saturates the guess, so a model survives only
% when all candidates T fail. Cautious consequences of in/1 are the
% skeptically preferred arguments. Exact, but the check space is exponential,
% so it is the fallback for the loop in pr_loop.lp.
nin(X) :- arg(X), not in(X).
tin(X) | tout(X) :- nin(X).
tin(X) :- in(X).
% T equals S: nothing outside S was added.
spoil :- tout(X) : nin(X).
spoil :- tin(X), tin(Y), att(X,Y).
% tfree(Y): no attacker of Y lies in T, so a member attacked by Y is undefended.
tfree(Y) :- arg(Y), tout(Z) : att(Z,Y).
spoil :- tin(X), att(Y,X), tfree(Y).
tin(X) :- spoil, nin(X).
tout(X) :- spoil, nin(X).
:- not spoil.
#show in/1.
